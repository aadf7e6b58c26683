/*
 * Runs the game's ads: starts the AdMob and Unity networks, keeps banners, interstitials and
 * rewarded videos loaded, shows them by the configured priority, and hands earned rewards to
 * whichever controller registered for them. Two routines started in start() wait for each network
 * to be ready, then repeated loads run whose guards skip the work while an ad is held or on its
 * way. Network events come back later and move the flags that the load and show methods read. The
 * ad-free state and the connection state are static, shared with code outside the manager. The
 * ad-free day is kept as a saved local date and judged by CompareDate.
 */
#include "ads/ads_manager.h"

#include <array>
#include <chrono>
#include <utility>

#include "platform/device/device.h"
#include "platform/engine/log.h"
#include "platform/prefs/prefs.h"
#include "remote/firebase_manager.h"
#include "state/keys.h"

namespace ts {

Handle<AdsManager> AdsManager::Instance;
// Only CompareDate changes this here: on while a saved ad-free day is still running, off once it
// ends.
bool AdsManager::isAdsRemovedByReward = false;
// False until the first update() finds a connection, so a load or show that tests it does nothing
// before then.
bool AdsManager::isNetConnected = false;

namespace {

// start() puts these in place of the configured AdMob ids when testMode is on. The Unity and
// Facebook ids have no counterpart here and stay as configured.
constexpr const char* kTestBannerId = "ca-app-pub-3940256099942544/6300978111";
constexpr const char* kTestAppOpenId = "ca-app-pub-3940256099942544/3419835294";
constexpr const char* kTestInterstitialId = "ca-app-pub-3940256099942544/1033173712";
constexpr const char* kTestRewardedId = "ca-app-pub-3940256099942544/5224354917";
constexpr const char* kTestRewardedInterstitialId = "ca-app-pub-3940256099942544/5354046379";

// True only for an id that is present with no characters in it. An id that was never set gives
// false, so the "Cannot Be Empty" checks let it through and textOf then passes on an empty text.
bool isEmptyText(const std::optional<std::string>& s) {
    return s.has_value() && s->empty();
}
// The reference stays valid for an unset id because it then points at a static string, not at a
// temporary.
const std::string& textOf(const std::optional<std::string>& s) {
    static const std::string none;
    return s ? *s : none;
}
// An unset field matches no id, not even an empty one, so an event for an unknown ad unit changes
// no flags.
bool matches(const std::string& id, const std::optional<std::string>& field) {
    return field && *field == id;
}

// A load can fail with no error object, when the ad pointer is simply null; the log then gets an
// empty text.
std::string errorText(const std::optional<ads::AdError>& e) {
    return e ? e->text() : std::string();
}

// Runs `fn` on the manager if it is still there when the network's event arrives.
template <class F>
auto guarded(Handle<AdsManager> h, F fn) {
    // The lambda holds a handle and not a raw pointer, since an ad's events can arrive after the
    // manager is destroyed; the event is then dropped. Wrap each callback that touches the manager
    // this way.
    return [h, fn](auto&&... args) {
        if (AdsManager* m = h.get()) fn(*m, std::forward<decltype(args)>(args)...);
    };
}

PrefStore* prefsOf(const Engine& e) {
    return e.service<PrefStore>();
}

}  // namespace

std::span<const Operation> AdsManager::operations() const {
    // invoke and invokeRepeating find their target by its name in this table, so a method
    // scheduled by text, such as LoadRewardedAd for its retry, must be listed here. A renamed
    // method needs its text changed at the call as well.
    static const Operation ops[] = {
        TS_OP(AdsManager, LoadBannerAd),
        TS_OP(AdsManager, LoadAdmobMediumRectBannerAd),
        TS_OP(AdsManager, LoadUnityInterstitialAd),
        TS_OP(AdsManager, LoadUnityRewardedVideoAd),
        TS_OP(AdsManager, LoadRewardedAd),
        TS_OP(AdsManager, ShowBanner),
        TS_OP(AdsManager, HideBanner),
        TS_OP(AdsManager, ShowMediumRectBanner),
        TS_OP(AdsManager, HideMediumRectBanner),
        TS_OP(AdsManager, ShowInterstitialAdPriority),
        TS_OP(AdsManager, ShowRewardedAdPriority),
    };
    return ops;
}

ads::MediationAds* AdsManager::admob() const {
    return engine().service<ads::MediationAds>();
}
ads::VideoAds* AdsManager::unity() const {
    return engine().service<ads::VideoAds>();
}
bool AdsManager::unityInitialized() const {
    ads::VideoAds* u = unity();
    return u != nullptr && u->IsInitialized();
}

// Gives the order in which the show methods try the networks: 1, 2 or 3. Other values, including
// the 0 returned with no FirebaseManager, fall to the default case there and show nothing.
std::int32_t AdsManager::adsPriority() const {
    FirebaseManager* fm = FirebaseManager::Instance.get();
    if (fm == nullptr) return 0;  // no configuration: no network is tried
    std::int16_t p = fm->adsPriority;
    return p;
}

// ---------------------------------------------------------------- core

void AdsManager::awake() {
    // The first manager stays across scene changes. A later one, for instance from a scene loaded
    // again, marks itself with duplicate_ and destroys its own object; start() and update() test
    // that mark, so it starts no second set of loads and leaves the shared flags alone.
    if (!Instance) {
        Instance = this;
        gameObject().dontDestroyOnLoad();
        return;
    }
    duplicate_ = true;
    engine().destroy(gameObject());
}

void AdsManager::start() {
    if (duplicate_) return;
    // The ids must be replaced before the routines below start, because views and load requests
    // read them when they are made.
    if (testMode) {
        admobSmartBannerId = kTestBannerId;
        admobNormalBannerId = kTestBannerId;
        admobAdaptiveBannerId = kTestBannerId;
        admobMediumRectBannerId = kTestBannerId;
        admobAppOpenId = kTestAppOpenId;
        admobInterstitialId = kTestInterstitialId;
        admobRewardedVideoId = kTestRewardedId;
        admobRewardedInterstitialId = kTestRewardedInterstitialId;
    }
    // Runs before the ad routines so that isAdsRemovedByReward is already right when they decide
    // whether to start banners and interstitials.
    CompareDate();
    startRoutine(InitializeAdmobAds());
    startRoutine(LoadUnityAds());
}

void AdsManager::update() {
    if (duplicate_) return;
    auto* net = engine().service<device::NetworkReachability>();
    // With no reachability service registered the game counts as online.
    if (net == nullptr || net->reachable()) {
        isNetConnected = true;
        return;
    }
    isNetConnected = false;
    // Runs on each offline frame, which is cheap because the destroy methods return at once when
    // nothing is loaded. They also clear the flags that block loading, so the next repeated load
    // after the connection returns builds a new banner. Interstitials and rewarded videos already
    // loaded are kept.
    DestroyBanner();
    if (useMediumRectBanner) DestroyMediumRectBanner();
    if (useFbMediumRect) {
        isFbMediumRectBannerLoading = false;
        isFbMediumRectBannerLoaded = false;
        isFbMediumRectShowing = false;
    }
}

Routine AdsManager::InitializeAdmobAds() {
    // The condition looks up the FirebaseManager afresh each time, so one created later is still
    // found. While admobAds is off the routine waits here and AdMob is not started.
    co_await until([] {
        FirebaseManager* fm = FirebaseManager::Instance.get();
        if (fm == nullptr) return false;
        bool on = fm->admobAds;
        return on;
    });
    // The remote values must have arrived before the SDK starts, so this is a second wait and not
    // part of the first.
    co_await until([] {
        bool fetched = FirebaseManager::isVariablesFetched;
        return fetched;
    });
    if (ads::MediationAds* sdk = admob()) {
        sdk->Initialize(
            guarded(Handle<AdsManager>(this), [](AdsManager& m) { m.isAdsInitialized = true; }));
    }
    // Initialize answers through its callback, so nothing may be loaded until that callback has
    // set the flag. With no AdMob service the callback is never registered, and the routine stays
    // at this wait.
    co_await until([this] { return isAdsInitialized; });
    InitialzeAdmobBannerAd();
    InitializeAdmobInterstitialAd();
    InitializeAdmobRewardedVideoAd();
    if (useMediumRectBanner) InitialzeAdmobMediumRectBannerAd();
    // Native and app-open ads are not built: these find no operation of that name, and the
    // engine says so once.
    if (useNativeAd) invokeRepeating("LoadNativeAd", 2, timeToLoadAds);
    if (useAppOpenAd) invokeRepeating("LoadAppOpenAd", 2, timeToLoadAds);
}

Routine AdsManager::LoadUnityAds() {
    // Only an id that is set but empty skips the start of Unity; an unset one compares as
    // different and goes on.
    if (UnityAdId != std::optional<std::string>(std::string())) InitializeUnityAds();
    // Polls the SDK itself, so the repeated loads begin whether this method or other code
    // initialized it. That is why OnInitializationComplete needs to do no more than log.
    co_await until([this] { return unityInitialized(); });
    invokeRepeating("LoadUnityInterstitialAd", 2, timeToLoadAds);
    invokeRepeating("LoadUnityRewardedVideoAd", 2, timeToLoadAds);
}

void AdsManager::InitializeUnityAds() {
    ads::VideoAds* u = unity();
    // Initializing is done at most once: a network that is already up is left as it is.
    if (u == nullptr || u->IsInitialized()) return;
    u->Initialize(textOf(UnityAdId), false, listener<ads::InitializationListener>());
}

void AdsManager::OnInitializationComplete() {
    log::info("Unity Ads Initialized Complete.");
}

void AdsManager::OnInitializationFailed(ads::InitializationError error,
                                        const std::string& message) {
    log::error("Unity Ads Initialization Failed:{}Message: {}", ads::errorName(error), message);
}

// ---------------------------------------------------------------- banners

void AdsManager::InitialzeAdmobBannerAd() {
    if (isAdsRemovedByReward) return;
    log::info("Initializing Admob Banner Ad...");
    // The repeat is also the retry. After a failed load, or after the banner was destroyed
    // offline, the next tick finds the flags clear and loads again; while a banner is loaded or
    // loading, the tick returns at the guard.
    invokeRepeating("LoadBannerAd", 2, timeToLoadAds);
}

void AdsManager::LoadBannerAd() {
    // Returns while a load is under way or a banner is held, and also when offline or ad-free.
    // This keeps the repeated call from asking the network for a banner twice.
    if (isLoadingAdmobBanner || isAdsRemovedByReward || !isNetConnected || isBannerLoaded) return;
    log::info("Loading Admob Banner Ad...");
    // The view is made once and kept after a failed load, so a retry loads into the same view.
    // Type and position are read only here; changing selectedBannerType has no effect until the
    // view has been destroyed and made again.
    if (!bannerAd) {
        ads::MediationAds* sdk = admob();
        if (sdk == nullptr) return;
        const std::optional<std::string>* id = nullptr;
        ads::AdSize size;
        switch (selectedBannerType) {
            case BannerType::NormalBanner:
                if (isEmptyText(admobNormalBannerId)) {
                    log::info("Admob Normal Banner ID Cannot Be Empty...");
                    return;
                }
                id = &admobNormalBannerId;
                size = ads::AdSize::fixed(320, 50);
                break;
            case BannerType::SmartBanner:
                if (isEmptyText(admobSmartBannerId)) {
                    log::info("Admob Smart Banner ID Cannot Be Empty...");
                    return;
                }
                id = &admobSmartBannerId;
                size = ads::AdSize::smartBanner();
                break;
            // Shares its branch with default, so a type value outside the enumeration gives an
            // adaptive banner, and id is set on each path that reaches CreateBannerView.
            case BannerType::AdaptiveBanner:
            default:
                if (isEmptyText(admobAdaptiveBannerId)) {
                    log::info("Admob Adaptive Banner ID Cannot Be Empty...");
                    return;
                }
                id = &admobAdaptiveBannerId;
                size = ads::AdSize::anchoredAdaptive(ads::AdSize::FullWidth);
                break;
        }
        bannerAd = sdk->CreateBannerView(textOf(*id), size, selectedBannerPosition);
    }
    // The handlers go on before LoadAd, so an answer that comes quickly still finds them.
    bannerAd->OnBannerAdLoaded =
        guarded(Handle<AdsManager>(this), [](AdsManager& m) { m.HandleOnBannerAdLoaded(); });
    bannerAd->OnBannerAdLoadFailed =
        guarded(Handle<AdsManager>(this),
                [](AdsManager& m, const ads::AdError& e) { m.HandleOnBannerAdFailedToLoad(e); });
    bannerAd->LoadAd(ads::AdRequest{});
    isLoadingAdmobBanner = true;
}

void AdsManager::HandleOnBannerAdLoaded() {
    // isLoadingAdmobBanner stays set after a successful load. Either flag alone blocks a new load,
    // and DestroyBanner clears both together.
    isBannerLoaded = true;
    log::info("HandleOnBannerAdLoaded event received... Banner Is Loaded...");
}

void AdsManager::HandleOnBannerAdFailedToLoad(const ads::AdError& args) {
    // Clearing the loading flag is what lets the next repeat try again; the view itself is kept.
    isBannerLoaded = false;
    isLoadingAdmobBanner = false;
    log::error("HandleOnBannerAdFailedToLoad event received with message: {}", args.text());
}

void AdsManager::ShowBanner() {
    if (isAdsRemovedByReward || !isNetConnected) return;
    if (bannerAd) bannerAd->Show();
}

void AdsManager::HideBanner() {
    if (bannerAd) bannerAd->Hide();
}

void AdsManager::DestroyBanner() {
    // Acts only on a loaded banner. A view that is still loading is left alone, to be settled by
    // its own loaded or failed event.
    if (!isBannerLoaded) return;
    if (bannerAd) {
        bannerAd->Destroy();
        bannerAd.reset();
    }
    isLoadingAdmobBanner = false;
    isBannerLoaded = false;
}

Routine AdsManager::ChangeBannerPosition(AdmobBannerPosition bannerPosition) {
    // Waits until a banner is loaded, however long that takes, and only then applies the position.
    // It is also stored, so a view made after a later DestroyBanner opens in the same place.
    co_await until([this] { return isBannerLoaded; });
    selectedBannerPosition = bannerPosition;
    if (bannerAd) bannerAd->SetPosition(bannerPosition);
}

void AdsManager::InitialzeAdmobMediumRectBannerAd() {
    // The ad-free state is tested once here, before the repeat starts. If it is on at this moment
    // the medium rectangle is not scheduled, even if the ad-free day ends later in the session.
    if (isAdsRemovedByReward) return;
    if (isEmptyText(admobMediumRectBannerId)) {
        log::info("Admob MediumRect Banner ID Cannot Be Empty...");
        return;
    }
    log::info("Initializing Admob MediumRect Banner Ad...");
    invokeRepeating("LoadAdmobMediumRectBannerAd", 2, timeToLoadAds);
}

void AdsManager::LoadAdmobMediumRectBannerAd() {
    if (isAdmobRectBannerLoading || isAdsRemovedByReward || !isNetConnected || isMediumBannerLoaded)
        return;
    log::info("Loading Medium Rect Banner.");
    // As with the plain banner, one view serves the retries; DestroyMediumRectBanner drops it, and
    // the next load then makes another.
    if (!mediumBannerAd) {
        ads::MediationAds* sdk = admob();
        if (sdk == nullptr) return;
        mediumBannerAd =
            sdk->CreateBannerView(textOf(admobMediumRectBannerId), ads::AdSize::mediumRectangle(),
                                  AdmobBannerPosition::TopLeft);
    }
    mediumBannerAd->OnBannerAdLoaded = guarded(
        Handle<AdsManager>(this), [](AdsManager& m) { m.HandleOnMediumRectBannerAdLoaded(); });
    mediumBannerAd->OnBannerAdLoadFailed = guarded(
        Instance,
        [](AdsManager& m, const ads::AdError& e) { m.HandleOnMediumRectBannerAdFailedToLoad(e); });
    mediumBannerAd->LoadAd(ads::AdRequest{});
    isAdmobRectBannerLoading = true;
}

void AdsManager::HandleOnMediumRectBannerAdLoaded() {
    log::info("HandleOnMediumRectBannerAdLoaded event received... Banner Is Loaded...");
    // A freshly loaded rectangle is hidden unless ShowMediumRectBanner was called while it was
    // loading. That call sets isMediumBannerShowing on the view alone, without waiting for the
    // load, so the wish to see it survives until the ad arrives.
    if (mediumBannerAd && !isMediumBannerShowing) mediumBannerAd->Hide();
    isAdmobRectBannerLoading = false;
    isMediumBannerLoaded = true;
}

void AdsManager::HandleOnMediumRectBannerAdFailedToLoad(const ads::AdError& args) {
    log::error("HandleOnMediumRectBannerAdFailedToLoad event received with message: {}",
               args.text());
    isAdmobRectBannerLoading = false;
    isMediumBannerLoaded = false;
}

void AdsManager::ShowMediumRectBanner() {
    if (isAdsRemovedByReward || !isNetConnected) return;
    if (mediumBannerAd) {
        mediumBannerAd->Show();
        // Set only when a view exists. A call made before the first load has created one leaves no
        // trace, and the rectangle then arrives hidden.
        isMediumBannerShowing = true;
    }
}

void AdsManager::HideMediumRectBanner() {
    if (mediumBannerAd) {
        mediumBannerAd->Hide();
        isMediumBannerShowing = false;
    }
}

void AdsManager::DestroyMediumRectBanner() {
    if (!isMediumBannerLoaded) return;
    if (mediumBannerAd) {
        mediumBannerAd->Destroy();
        mediumBannerAd.reset();
    }
    isMediumBannerLoaded = false;
    // Forgetting the shown state means that a rectangle loaded after a lost connection stays
    // hidden until it is asked for again.
    isMediumBannerShowing = false;
}

void AdsManager::ChangeMediumRectBannerPosition(AdmobBannerPosition bannerPosition) {
    if (mediumBannerAd) mediumBannerAd->SetPosition(bannerPosition);
}

void AdsManager::ShowMediumRectAds() {
    // The menu scene is the one place where this call shows nothing, by the exact scene name.
    if (engine().activeSceneName() != "Menu") ShowMediumRectBanner();
}

void AdsManager::InitializeAndLoadFacebookBannerAd() {
    if (isFbBannerLoading || !isNetConnected || isAdsRemovedByReward || isFbBannerLoaded) return;
    if (isEmptyText(fbBannerId)) log::info("Facebook Banner Id Can't Be Empty..");
    isFbBannerLoading = true;
}

void AdsManager::InitializeAndLoadFacebookMediumRectBannerAd() {
    if (isFbMediumRectBannerLoading || !isNetConnected || isAdsRemovedByReward ||
        isFbMediumRectBannerLoaded)
        return;
    if (isEmptyText(fbMediumRectBannerId))
        log::info("Facebook Medium Rect Banner Id Can't Be Empty..");
    isFbMediumRectBannerLoading = true;
}

void AdsManager::FacebookBannerAdLoaded() {
    log::info("Facebook Banner Loaded.");
    isFbBannerLoading = false;
    isFbBannerLoaded = true;
}

void AdsManager::FacebookBannerAdFailedToLoad(const std::string& error) {
    log::info("Facebook Banner Failed To Load With Error: {}", error);
    isFbBannerLoading = false;
    isFbBannerLoaded = false;
}

void AdsManager::FacebookMediumRectBannerAdLoaded() {
    log::info("Facebook  Medium Rect Banner Loaded.");
    isFbMediumRectBannerLoaded = true;
}

void AdsManager::FacebookMediumRectBannerAdFailedToLoad(const std::string& error) {
    log::info("Facebook Medium Rect Banner Failed To Load With Error: {}", error);
    isFbMediumRectBannerLoading = false;
    isFbMediumRectBannerLoaded = false;
}

void AdsManager::HideFacebookBanner() {
    isFbBannerLoading = false;
    isFbBannerLoaded = false;
}

void AdsManager::HideFacebookMediumRectBanner() {
    isFbMediumRectBannerLoading = false;
    isFbMediumRectBannerLoaded = false;
    isFbMediumRectShowing = false;
}

// ---------------------------------------------------------------- interstitials

void AdsManager::InitializeAdmobInterstitialAd() {
    if (isAdsRemovedByReward) return;
    if (isEmptyText(admobInterstitialId)) {
        log::info("Admob Interstitial ID Cannot Be Empty...");
        return;
    }
    // Interstitials are not put on a repeat like the banners. The first is asked for here, and
    // each one that closes or fails to open asks for its successor.
    if (!admobInterstitialAd) LoadAndRequestInterstitial();
}

void AdsManager::LoadAndRequestInterstitial() {
    // In this class isLoadingAdmobInterstitial is true while a loaded ad is held, not while a
    // request is under way, so this test reads as "no ad in hand".
    if (isNetConnected && !isLoadingAdmobInterstitial) LoadInterstitialAd();
}

void AdsManager::LoadInterstitialAd() {
    // Returns while an ad is held, so the closing handlers must let go of the old one before they
    // call this.
    if (admobInterstitialAd) return;
    ads::MediationAds* sdk = admob();
    if (sdk == nullptr) return;
    ads::AdRequest request;
    request.keywords.push_back("unity-admob");
    sdk->LoadInterstitial(
        textOf(admobInterstitialId), request,
        guarded(Handle<AdsManager>(this), [](AdsManager& m, std::shared_ptr<ads::InterstitialAd> ad,
                                             std::optional<ads::AdError> error) {
            // An answer counts as a success only with an ad and no error; either fault alone
            // leaves the manager with no interstitial.
            if (!ad || error) {
                m.isLoadingAdmobInterstitial = false;
                log::error("interstitial ad failed to load an ad with error : {}",
                           errorText(error));
                return;
            }
            // Marks the ad as held, which is how LoadAndRequestInterstitial and
            // IsAdmobInterstitialLoaded read the flag.
            m.isLoadingAdmobInterstitial = true;
            log::info("Interstitial ad loaded with response : {}", ad->GetResponseInfo().text());
            m.admobInterstitialAd = ad;
            // Handlers belong to one ad object, so each newly loaded ad must get its own or its
            // close would not bring the next load.
            m.RegisterEventHandlers(ad);
        }));
}

void AdsManager::RegisterEventHandlers(const std::shared_ptr<ads::InterstitialAd>& ad) {
    ad->OnAdImpressionRecorded = [] { log::info("Interstitial ad recorded an impression."); };
    ad->OnAdClicked = [] { log::info("Interstitial ad was clicked."); };
    ad->OnAdFullScreenContentOpened = [] {
        log::info("Interstitial ad full screen content opened.");
    };
    ad->OnAdFullScreenContentClosed = guarded(Handle<AdsManager>(this), [](AdsManager& m) {
        // The order matters: LoadInterstitialAd returns at once while admobInterstitialAd is set,
        // so without this reset first no further interstitial would be requested.
        m.admobInterstitialAd.reset();
        m.isLoadingAdmobInterstitial = false;
        m.LoadInterstitialAd();
        log::info("Interstitial ad full screen content closed.");
    });
    ad->OnAdFullScreenContentFailed = guarded(Handle<AdsManager>(this), [](AdsManager& m,
                                                                           const ads::AdError& e) {
        // An ad that could not open is treated as used up, in the same order as a closed one: drop
        // it, clear the flag, ask for another.
        m.admobInterstitialAd.reset();
        m.isLoadingAdmobInterstitial = false;
        m.LoadInterstitialAd();
        log::error("Interstitial ad failed to open full screen content with error : {}", e.text());
    });
}

bool AdsManager::IsAdmobInterstitialLoaded() const {
    if (isAdsRemovedByReward) return false;
    if (!admobInterstitialAd) return false;
    // Needs both the ad and the flag, since the flag is cleared when an ad is closed or fails.
    // During the ad-free day the answer is false even with an ad in hand.
    return isLoadingAdmobInterstitial;
}

void AdsManager::LoadUnityInterstitialAd() {
    // Called on a repeat, so this guard allows one request at a time and none while an ad waits to
    // be shown. A load or show event clears the flags and the next tick asks again.
    if (isUnityInterstitialLoading || !isNetConnected || isAdsRemovedByReward ||
        isUnityInterstitialReady)
        return;
    ads::VideoAds* u = unity();
    if (u == nullptr) return;
    log::info("Loading Unity Ad: {}", textOf(unityInterstitialId));
    u->Load(textOf(unityInterstitialId), listener<ads::LoadListener>());
    isUnityInterstitialLoading = true;
}

bool AdsManager::IsUnityInterstitialLoaded() const {
    return isAdsRemovedByReward ? false : isUnityInterstitialReady;
}

bool AdsManager::IsFacebookInterstitialLoaded() const {
    return isAdsRemovedByReward ? false : isFbInterstitialLoaded;
}

void AdsManager::OnUnityAdsAdLoaded(const std::string& adUnitId) {
    // One listener serves both Unity ad units, so the id decides which pair of flags moves. An id
    // that matches neither is only logged.
    if (matches(adUnitId, unityInterstitialId)) {
        isUnityInterstitialLoading = false;
        isUnityInterstitialReady = true;
    } else if (matches(adUnitId, unityRewardedId)) {
        isUnityRewardedLoading = false;
        isUnityRewardedReady = true;
    }
    log::info("Unity Ad: {} Loaded", adUnitId);
}

void AdsManager::OnUnityAdsFailedToLoad(const std::string& adUnitId, ads::LoadError error,
                                        const std::string& message) {
    if (matches(adUnitId, unityInterstitialId)) {
        // Clearing both flags reopens the guard in the load methods, so the next repeat is the
        // retry.
        isUnityInterstitialLoading = false;
        isUnityInterstitialReady = false;
    } else if (matches(adUnitId, unityRewardedId)) {
        isUnityRewardedLoading = false;
        isUnityRewardedReady = false;
    }
    log::error("Error loading Ad Unit: {} Error: {} Message: {}", adUnitId, ads::errorName(error),
               message);
}

void AdsManager::OnUnityAdsShowFailure(const std::string& adUnitId, ads::ShowError error,
                                       const std::string& message) {
    if (matches(adUnitId, unityInterstitialId)) {
        isUnityInterstitialLoading = false;
        isUnityInterstitialReady = false;
    } else if (matches(adUnitId, unityRewardedId)) {
        isUnityRewardedLoading = false;
        isUnityRewardedReady = false;
        // The video did not play, so a completion that still turns up for it must not pay out.
        unityRewardedShowing_ = false;
    }
    log::error("Error showing Ad Unit: {}Error: {} Message: {}", adUnitId, ads::errorName(error),
               message);
}

void AdsManager::OnUnityAdsShowStart(const std::string&) {
}
void AdsManager::OnUnityAdsShowClick(const std::string&) {
}

void AdsManager::OnUnityAdsShowComplete(const std::string& adUnitId,
                                        ads::ShowCompletionState state) {
    // A state outside 0 to 2 is ignored whole: no reward is given and the flags stay as they were.
    const auto n = static_cast<std::int32_t>(state);
    if (n < 0 || n > 2) return;
    if (matches(adUnitId, unityInterstitialId)) {
        isUnityInterstitialLoading = false;
        isUnityInterstitialReady = false;
    }
    if (!matches(adUnitId, unityRewardedId)) return;
    if (state == ads::ShowCompletionState::COMPLETED) {
        // unityRewardedShowing_ is set when the video is shown and allows one grant. It is cleared
        // before GrantReward, so a repeated completion, even one arriving during the grant, finds
        // it off and is ignored.
        if (unityRewardedShowing_) {
            unityRewardedShowing_ = false;
            GrantReward(currentRewardAdType);
            log::info("Unity Ads Rewarded Ad Completed");
        } else {
            log::warning("A second completion of one rewarded video was ignored");
        }
    } else {
        // A video that ended in another state pays nothing, and a late COMPLETED for the same
        // showing pays nothing either.
        unityRewardedShowing_ = false;
    }
    // The video is used up whatever its end, so the ready flag goes and the repeated load fetches
    // another.
    isUnityRewardedLoading = false;
    isUnityRewardedReady = false;
}

void AdsManager::InitializeAndLoadFacebookInterstitialAd() {
    if (isLoadingFacebookInterstitial || !isNetConnected || isAdsRemovedByReward ||
        isFbInterstitialLoaded)
        return;
    if (isEmptyText(fbInterstitialId)) log::info("Facebook Interstitial Id Can't Be Empty..");
    isLoadingFacebookInterstitial = true;
}

void AdsManager::FacebookInterstitialAdLoaded() {
    isFbInterstitialLoaded = true;
    isFbInterstititalClosed = false;
    isLoadingFacebookInterstitial = false;
    log::info("Facebook Interstitial Ad Loaded.");
}

void AdsManager::FacebookInterstitialAdFailedToLoad(const std::string& error) {
    isLoadingFacebookInterstitial = false;
    isFbInterstitialLoaded = false;
    isFbInterstititalClosed = false;
    log::info("Facebook Interstitial Ad Failed To Load With Error: {}", error);
}

void AdsManager::FacebookInterstitialAdClosed() {
    log::info("Interstitial Ad Closed.");
    isLoadingFacebookInterstitial = false;
    isFbInterstitialLoaded = false;
    isFbInterstititalClosed = true;
    InitializeAndLoadFacebookInterstitialAd();
}

void AdsManager::FacebookInterstitialAdActivityDestroyed() {
    // A closed ad has already had its flags reset and its successor asked for, so the end of its
    // activity must not do that a second time.
    if (isFbInterstititalClosed) return;
    log::info("Interstitial activity destroyed without being closed first.");
    isLoadingFacebookInterstitial = false;
    isFbInterstitialLoaded = false;
    isFbInterstititalClosed = false;
    InitializeAndLoadFacebookInterstitialAd();
}

void AdsManager::ShowInterstitialAd(InterstitialAdnetwork adNetwork) {
    if (!isNetConnected) return;
    auto showAdmob = [this] {
        // Does nothing when the ad is missing or the ad-free day is running, as
        // IsAdmobInterstitialLoaded tests both.
        if (admobInterstitialAd && IsAdmobInterstitialLoaded()) admobInterstitialAd->Show();
    };
    auto unityReady = [this] { return unityInitialized() && isUnityInterstitialReady; };
    auto showUnity = [this] {
        // Uses unity() unchecked, so call it only after unityReady(), which is false when there is
        // no Unity service.
        unity()->Show(textOf(unityInterstitialId), listener<ads::ShowListener>());
    };
    switch (adNetwork) {
        case InterstitialAdnetwork::UnityVideoOrAdmobInterstitial:
            // Unity is tried first and AdMob only if Unity is not ready; at most one ad is shown
            // for a call.
            if (unityReady())
                showUnity();
            else
                showAdmob();
            break;
        case InterstitialAdnetwork::AdmobInterstitial:
            showAdmob();
            break;
        case InterstitialAdnetwork::UnityInterstitial:
            if (unityReady()) showUnity();
            break;
        case InterstitialAdnetwork::FacebookInterstitial:
        default:
            break;
    }
}

void AdsManager::ShowInterstitialAdPriority() {
    // Picks the first loaded network in the configured order and shows one ad. Order 1 is AdMob
    // then Unity, 2 is Unity, AdMob, Facebook, and 3 is Facebook, AdMob, Unity. With priority 2
    // and only AdMob loaded, the first test fails and the second shows AdMob. The loaded tests are
    // false during the ad-free day, so nothing is shown then.
    switch (adsPriority()) {
        case 1:
            if (IsAdmobInterstitialLoaded())
                return ShowInterstitialAd(InterstitialAdnetwork::AdmobInterstitial);
            if (IsUnityInterstitialLoaded())
                return ShowInterstitialAd(InterstitialAdnetwork::UnityInterstitial);
            return;
        case 2:
            if (IsUnityInterstitialLoaded())
                return ShowInterstitialAd(InterstitialAdnetwork::UnityInterstitial);
            if (IsAdmobInterstitialLoaded())
                return ShowInterstitialAd(InterstitialAdnetwork::AdmobInterstitial);
            if (IsFacebookInterstitialLoaded())
                return ShowInterstitialAd(InterstitialAdnetwork::FacebookInterstitial);
            return;
        case 3:
            if (IsFacebookInterstitialLoaded())
                return ShowInterstitialAd(InterstitialAdnetwork::FacebookInterstitial);
            if (IsAdmobInterstitialLoaded())
                return ShowInterstitialAd(InterstitialAdnetwork::AdmobInterstitial);
            if (IsUnityInterstitialLoaded())
                return ShowInterstitialAd(InterstitialAdnetwork::UnityInterstitial);
            return;
        default:
            return;
    }
}

// ---------------------------------------------------------------- rewarded

void AdsManager::InitializeAdmobRewardedVideoAd() {
    // Unlike banners and interstitials, rewarded videos are loaded without a test for the ad-free
    // state.
    if (isEmptyText(admobRewardedVideoId)) {
        log::info("Admob Rewarded Video ID Cannot Be Empty...");
        return;
    }
    LoadAndRequestAdmobRewardedVideoAd();
}

void AdsManager::LoadAndRequestAdmobRewardedVideoAd() {
    if (isNetConnected) LoadRewardedAd();
}

void AdsManager::LoadRewardedAd() {
    ads::MediationAds* sdk = admob();
    if (sdk == nullptr) return;
    // True from the request until its answer. ShowRewardedAdPriority reads it so as not to send a
    // second request while one is under way.
    admobRewardedRequested_ = true;
    sdk->LoadRewarded(
        textOf(admobRewardedVideoId), ads::AdRequest{},
        guarded(Handle<AdsManager>(this), [](AdsManager& m, std::shared_ptr<ads::RewardedAd> ad,
                                             std::optional<ads::AdError> error) {
            m.admobRewardedRequested_ = false;
            if (error || !ad) {
                m.isLoadingAdmobRewarded = false;
                log::error("Rewarded ad failed to load an ad with error : {}", errorText(error));
                // A failed load asks again after a delay of 3, by the name listed in operations(),
                // and keeps doing so for as long as loads fail.
                m.invoke("LoadRewardedAd", 3);
                return;
            }
            // As with interstitials, the flag is true while a loaded video is ready and not while
            // one is being fetched.
            m.isLoadingAdmobRewarded = true;
            log::info("Rewarded ad loaded with response : {}", ad->GetResponseInfo().text());
            // Replaces the previous video only now. Until the new one arrives the spent one stays
            // in rewardVideoAd, which is why the show methods also ask CanShowAd.
            m.rewardVideoAd = ad;
            m.RegisterEventHandlers(ad);
        }));
}

void AdsManager::RegisterEventHandlers(const std::shared_ptr<ads::RewardedAd>& ad) {
    ad->OnAdImpressionRecorded = [] { log::info("Rewarded ad recorded an impression."); };
    ad->OnAdClicked = [] { log::info("Rewarded ad was clicked."); };
    ad->OnAdFullScreenContentOpened = [] { log::info("Rewarded ad full screen content opened."); };
    // A network may repeat the end of a video; only the first asks for the next one.
    auto ended = std::make_shared<bool>(false);
    ad->OnAdFullScreenContentClosed = guarded(Handle<AdsManager>(this), [ended](AdsManager& m) {
        // exchange sets the mark and returns its old value: the first end reads false and goes on,
        // the second reads true and stops. Close and failure share the mark, so one video asks for
        // one successor whichever events come.
        if (std::exchange(*ended, true)) return;
        m.isLoadingAdmobRewarded = false;
        m.LoadRewardedAd();
        log::info("Rewarded ad full screen content closed.");
    });
    ad->OnAdFullScreenContentFailed =
        guarded(Handle<AdsManager>(this), [ended](AdsManager& m, const ads::AdError& e) {
            if (std::exchange(*ended, true)) return;
            m.isLoadingAdmobRewarded = false;
            m.LoadRewardedAd();
            log::error("Rewarded ad failed to open full screen content with error : {}", e.text());
        });
}

bool AdsManager::IsAdmobRewardedLoaded() const {
    if (isAdsRemovedByReward) return false;
    if (!admobRewardedVideoId) return false;
    return isLoadingAdmobRewarded;
}

bool AdsManager::isrewardedload() const {
    // Asks the ad itself whether it can be shown, where IsAdmobRewardedVideoLoaded goes by the
    // manager's flag. The two can differ after a video has been shown but its close has not
    // arrived.
    return rewardVideoAd && rewardVideoAd->CanShowAd();
}

bool AdsManager::IsAdmobRewardedVideoLoaded() const {
    return rewardVideoAd && isLoadingAdmobRewarded;
}

void AdsManager::ShowRewardedAd() {
    if (!rewardVideoAd || !rewardVideoAd->CanShowAd()) return;
    // One grant per shown video, whatever the network repeats.
    auto granted = std::make_shared<bool>(false);
    // The ad keeps this callback, so the callback holds the ad only weakly (a strong hold would
    // keep both alive for ever).
    std::weak_ptr<ads::RewardedAd> weakAd = rewardVideoAd;
    rewardVideoAd->Show(
        guarded(Handle<AdsManager>(this), [granted, weakAd](AdsManager& m, const ads::Reward&) {
            if (*granted) {
                log::warning("A second reward for one rewarded video was ignored");
                return;
            }
            *granted = true;
            // lock() gives null if the video is already gone; HandleUserEarnedReward uses the
            // pointer only for comparison, so null is allowed.
            m.HandleUserEarnedReward(weakAd.lock());
        }));
}

void AdsManager::HandleUserEarnedReward(const std::shared_ptr<ads::RewardedAd>& ad) {
    // The kind of reward is read when it is earned, not when the video starts, so
    // currentRewardAdType must be set before showing and left alone until the video ends.
    switch (currentRewardAdType) {
        case RewardAdType::DoubleCoins:
        case RewardAdType::removeadfor24hrs:
        case RewardAdType::SkipLevel:
        case RewardAdType::UnlockCarByVideo:
            GrantReward(currentRewardAdType);
            break;
        default:
            break;
    }
    // A reward that arrives after its video closed may find a newer video already loaded; that
    // one stays ready.
    if (ad == rewardVideoAd) isLoadingAdmobRewarded = false;
}

void AdsManager::UserEarnedRewardCallback(const ads::Reward&) {
    log::info(
        "UserEarnedRewardCallback(Rewarded Interstitial) event received. Give Reward To User");
    if (currentRewardAdType == RewardAdType::FixedCoins ||
        currentRewardAdType == RewardAdType::DoubleCoins) {
        // Adds the pending amount to the saved gold and then sets it to zero, so a repeated
        // callback adds nothing: with 500 saved and 200 pending the first call stores 700 and a
        // second stores 700 again.
        if (PrefStore* p = prefsOf(engine()))
            p->setInt(keys::kGold, p->getInt(keys::kGold) + RewardEarned);
        RewardEarned = 0;
    }
    log::info("HandleRewardedAdRewarded event received. Give Reward To User");
}

namespace {

// Who takes a reward of one type: the grant is called only while its owner is still alive, so a
// callback that refers to a destroyed controller is not run.
struct RewardTaker {
    Handle<Component> owner;
    std::function<void()> grant;
};
// One slot for each RewardAdType value, 0 to 7, indexed by that value. A new type needs this
// raised, or its registrations are ignored and its rewards dropped.
constexpr std::size_t kRewardTypes = 8;
std::array<RewardTaker, kRewardTypes>& rewardTakers() {
    // Static inside the function, so the table exists by the first registration, and it is shared
    // by the whole program, not owned by a manager.
    static std::array<RewardTaker, kRewardTypes> takers;
    return takers;
}
// The live taker of a type, if any.
const RewardTaker* rewardTaker(RewardAdType type) {
    // A negative value becomes a very large index here and is refused by the same test as one that
    // is too high.
    const auto i = static_cast<std::size_t>(type);
    if (i >= kRewardTypes) return nullptr;
    const RewardTaker& t = rewardTakers()[i];
    return t.owner && t.grant ? &t : nullptr;
}

}  // namespace

void AdsManager::takeReward(RewardAdType type, Handle<Component> owner,
                            std::function<void()> grant) {
    const auto i = static_cast<std::size_t>(type);
    // The latest registration for a type replaces the earlier one, so when a scene is built again
    // its new controller takes over without the old one signing off.
    if (i < kRewardTypes) rewardTakers()[i] = {std::move(owner), std::move(grant)};
}

void AdsManager::GrantReward(RewardAdType type) {
    // Only these four types are paid through a registered taker. HandleUserEarnedReward lists the
    // same four for AdMob videos, so a new type must be added in both places.
    if (type != RewardAdType::UnlockCarByVideo && type != RewardAdType::DoubleCoins &&
        type != RewardAdType::SkipLevel && type != RewardAdType::removeadfor24hrs)
        return;
    const RewardTaker* taker = rewardTaker(type);
    if (taker == nullptr) {
        if (type == RewardAdType::UnlockCarByVideo)
            log::warning("A garage reward arrived with no menu controller to take it; dropped");
        else
            log::warning("A reward of type {} arrived with no level controller to take it; dropped",
                         static_cast<int>(type));
        return;
    }
    // A copy: the grant may build a scene whose controller registers anew.
    const std::function<void()> grant = taker->grant;
    grant();
    // Runs only after a taker has been found and its grant has returned; a dropped reward is not
    // announced.
    if (onRewardGranted) onRewardGranted(type);
}

void AdsManager::LoadUnityRewardedVideoAd() {
    // The ad-free state is not tested, so Unity rewarded videos go on loading during the ad-free
    // day.
    if (isUnityRewardedLoading || !isNetConnected || isUnityRewardedReady) return;
    ads::VideoAds* u = unity();
    if (u == nullptr) return;
    log::info("Loading Unity Ad: {}", textOf(unityRewardedId));
    u->Load(textOf(unityRewardedId), listener<ads::LoadListener>());
    isUnityRewardedLoading = true;
}

void AdsManager::ShowRewardedVideoAd(RewardedAdnetwork adNetwork) {
    auto admobTest = [this] { return rewardVideoAd && IsAdmobRewardedLoaded(); };
    auto unityTest = [this] { return unityInitialized() && isUnityRewardedReady; };
    auto showUnity = [this] {
        // Set before Show, so that a completion arriving at once is still paid.
        unityRewardedShowing_ = true;
        unity()->Show(textOf(unityRewardedId), listener<ads::ShowListener>());
    };
    auto showRewardedInterstitial = [this] {
        // With no rewarded interstitial loaded, the request passes without effect.
        if (!rewardedInterstitialAd) return;
        rewardedInterstitialAd->Show(
            guarded(Handle<AdsManager>(this),
                    [](AdsManager& m, const ads::Reward& r) { m.UserEarnedRewardCallback(r); }));
    };
    switch (adNetwork) {
        case RewardedAdnetwork::AdmobRewardedVideo:
            if (admobTest()) ShowRewardedAd();
            break;
        case RewardedAdnetwork::AdmobRewardedInterstitial:
            showRewardedInterstitial();
            break;
        case RewardedAdnetwork::UnityRewardedVideo:
            if (unityTest()) showUnity();
            break;
        case RewardedAdnetwork::UnityRewardedVideoOrAdmobRewardedVideoOrRewardedInterstitial:
            // The combined choice goes down the list until one is ready: Unity, then the AdMob
            // video, then the rewarded interstitial if useRewardedInterstitialAd allows it.
            if (unityTest())
                showUnity();
            else if (admobTest())
                ShowRewardedAd();
            else if (useRewardedInterstitialAd)
                showRewardedInterstitial();
            break;
        case RewardedAdnetwork::FacebookRewardedVideo:
        default:
            break;
    }
}

void AdsManager::ShowRewardedAdPriority() {
    if (!isNetConnected) {
        // A rewarded video is something the player asked for, so being offline brings up the
        // NoInternet object, if there is one, where an interstitial would just be skipped.
        if (GameObject* p = NoInternet.get()) p->setActive(true);
        return;
    }
    // A first-network video that was shown but whose close never came can't show again: drop
    // it and ask for the next, so the other network (or the next video) takes this press.
    if (rewardVideoAd && !rewardVideoAd->CanShowAd()) {
        rewardVideoAd.reset();
        isLoadingAdmobRewarded = false;
        // A request already under way will bring the next video by itself, so another is sent only
        // if none is.
        if (!admobRewardedRequested_) LoadRewardedAd();
    }
    // Read after the spent video is dropped, so such a video counts as not ready and this same
    // press can go to Unity.
    const bool admobReady = rewardVideoAd && isLoadingAdmobRewarded;
    const bool unityReady = isUnityRewardedReady;
    switch (adsPriority()) {
        // Orders 1 and 3 are the same for rewarded videos, AdMob before Unity; only 2 puts Unity
        // first. With priority 1, no AdMob video and a Unity one ready, Unity is shown.
        case 1:
        case 3:
            if (admobReady)
                ShowRewardedVideoAd(RewardedAdnetwork::AdmobRewardedVideo);
            else if (unityReady)
                ShowRewardedVideoAd(RewardedAdnetwork::UnityRewardedVideo);
            break;
        case 2:
            if (unityReady)
                ShowRewardedVideoAd(RewardedAdnetwork::UnityRewardedVideo);
            else if (admobReady)
                ShowRewardedVideoAd(RewardedAdnetwork::AdmobRewardedVideo);
            break;
        default:
            break;
    }
}

void AdsManager::InitializeAndLoadFacebookRewardedVideoAd() {
    if (isFbRewardedLoading || !isNetConnected || isFbRewardedLoaded) return;
    if (isEmptyText(fbRewardedVideoId)) log::info("Facebook Rewarded Video Id Can't Be Empty..");
    isFbRewardedLoading = true;
}

void AdsManager::FacebookRewardedAdLoaded() {
    log::info("Facebook Rewarded Ad Loaded.");
    isFbRewardedLoading = false;
    isFbRewardedLoaded = true;
    isFbRewardedClosed = false;
}

void AdsManager::FacebookRewardedAdFailedToLoad(const std::string& error) {
    log::info("Facebook Rewarded Ad Failed To Load With Error: {}", error);
    isFbRewardedLoading = false;
    isFbRewardedLoaded = false;
    isFbRewardedClosed = false;
}

void AdsManager::FacebookRewardedAdClosed() {
    log::info("Facebook Rewarded Ad Closed.");
    isFbRewardedLoading = false;
    isFbRewardedLoaded = false;
    isFbRewardedClosed = true;
    InitializeAndLoadFacebookRewardedVideoAd();
}

void AdsManager::FacebookRewardedAdActivityDestroyed() {
    // The close has already reset the flags and started the next round, so only an activity that
    // ended without a close is handled here.
    if (isFbRewardedClosed) return;
    log::info("Rewarded activity destroyed without being closed first.");
    isFbRewardedLoading = false;
    isFbRewardedLoaded = false;
    isFbRewardedClosed = false;
    InitializeAndLoadFacebookRewardedVideoAd();
}

void AdsManager::FacebookRewardedAdComplete() {
    log::info("Facebook Rewarded Ad Completed. Give Reward To User");
    isFbRewardedLoading = false;
    isFbRewardedLoaded = false;
    // Counts as closed from here on, so the end of the activity that follows starts no extra load.
    isFbRewardedClosed = true;
}

// ---------------------------------------------------------------- ad-free day

namespace {

device::LocalDateTime clockNow(const Engine& e) {
    // A registered clock service comes first; without one the system's clock is used.
    if (auto* c = e.service<device::Clock>()) return c->localNow();
    return device::SystemClock().localNow();
}

bool validDate(const device::LocalDateTime& t) {
    using namespace std::chrono;
    // ok() knows the length of each month and leap years: 29 February is accepted for 2024 and
    // refused for 2023. The time fields are checked by hand, and a second of 60 is refused.
    const year_month_day ymd{year{t.year}, month{static_cast<unsigned>(t.month)},
                             day{static_cast<unsigned>(t.day)}};
    return t.year >= 1 && t.year <= 9999 && ymd.ok() && t.hour >= 0 && t.hour <= 23 &&
           t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

// Seconds on the wall clock, as if every day had 24 hours: both moments are local times, so a
// change of zone or of daylight-saving time between them moves the end of the day by its size.
std::int64_t wallSeconds(const device::LocalDateTime& t) {
    using namespace std::chrono;
    const year_month_day ymd{year{t.year}, month{static_cast<unsigned>(t.month)},
                             day{static_cast<unsigned>(t.day)}};
    // Counts days from 1 January 1970, so 2 January 1970 at 01:02:03 gives 1 * 86400 + 3600 + 120
    // + 3 = 90123. The date must be a valid one, which CompareDate checks for the saved date
    // first.
    const std::int64_t days = sys_days(ymd).time_since_epoch().count();
    return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

}  // namespace

void AdsManager::SaveDate() {
    PrefStore* p = prefsOf(engine());
    if (p == nullptr) return;
    // The clock is read once, so the six stored fields belong to the same moment. Only the start
    // is recorded here; it is CompareDate that turns the ads off.
    const device::LocalDateTime now = clockNow(engine());
    p->setInt(keys::kYear, now.year);
    p->setInt(keys::kMonth, now.month);
    p->setInt(keys::kDay, now.day);
    p->setInt(keys::kHour, now.hour);
    p->setInt(keys::kMin, now.minute);
    p->setInt(keys::kSec, now.second);
}

void AdsManager::CompareDate() {
    PrefStore* p = prefsOf(engine());
    if (p == nullptr) return;
    device::LocalDateTime saved;
    saved.year = p->getInt(keys::kYear);
    saved.month = p->getInt(keys::kMonth);
    saved.day = p->getInt(keys::kDay);
    saved.hour = p->getInt(keys::kHour);
    saved.minute = p->getInt(keys::kMin);
    saved.second = p->getInt(keys::kSec);
    // Year 0 stands for "no ad-free day saved", the value endDay writes back, so the flag is left
    // as it is.
    if (saved.year == 0) return;

    // Ends the ad-free day in memory and in the store together. If the saved date stayed, the next
    // CompareDate would judge the old day again.
    auto endDay = [p] {
        isAdsRemovedByReward = false;
        p->setInt(keys::kWatchAds, 0);
        p->setInt(keys::kYear, 0);
        p->setInt(keys::kMonth, 0);
        p->setInt(keys::kDay, 0);
        p->setInt(keys::kHour, 0);
        p->setInt(keys::kMin, 0);
        p->setInt(keys::kSec, 0);
    };
    if (!validDate(saved)) {
        // Only an outside edit of the store gets here; end the day rather than guess one.
        log::error(
            "The ad-free day's saved start {}-{}-{} {}:{}:{} is not a valid date; the day is ended",
            saved.year, saved.month, saved.day, saved.hour, saved.minute, saved.second);
        endDay();
        return;
    }
    log::info("prev date : {}", device::formatDateTime(saved));
    const device::LocalDateTime now = clockNow(engine());
    log::info("current date : {}", device::formatDateTime(now));
    const std::int64_t elapsed = wallSeconds(now) - wallSeconds(saved);
    log::info("Difference: {}", device::formatTimeSpan(std::chrono::seconds(elapsed)));
    const std::int64_t wholeDays = elapsed / 86400;  // truncated toward zero
    // The day lasts until a full 86400 seconds have passed. Started on 10 May at 12:00:00, at
    // 11:59:59 on 11 May the difference is 86399, which gives 0 whole days and keeps ads off; one
    // second later it gives 1 and ads return. The flag changes only when this method is called,
    // not by itself when the time is up.
    if (wholeDays < 1) {
        isAdsRemovedByReward = true;
        log::info("Keep Ads Off");
    } else {
        endDay();
        log::info("Re-enable ADS");
    }
}

// ---------------------------------------------------------------- panel

void AdsControlPanel::onEnable() {
    // The game stands still for as long as the panel is enabled.
    engine().setTimeScale(0);
}
void AdsControlPanel::onDisable() {
    // Sets the scale to 1 and does not restore an earlier one, so a slowdown or pause set by other
    // code before the panel opened is lost when it closes.
    engine().setTimeScale(1);
}

}  // namespace ts
