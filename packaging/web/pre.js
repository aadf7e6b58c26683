// Runs inside the game's module before it starts: page parameters become the command line,
// the saved game's folder is the page's IndexedDB, audio starts at the first tap or key, and
// the log goes to the browser's console.
(function () {
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById('canvas');
  const status = document.getElementById('status');
  const home = '/home/web_user';
  // The options a test or a player may give as ?name=value (autopilot as a flag).
  const valued = ['level', 'vehicle', 'mode', 'seed', 'ads', 'frames', 'scene', 'dt'];
  const flags = ['autopilot', 'offline', 'dump-prefs'];
  const args = [];
  for (const name of valued) if (params.has(name)) args.push('--' + name, params.get(name));
  for (const name of flags) {
    const v = params.get(name);
    if (v !== null && v !== '0' && v !== 'false') args.push('--' + name);
  }
  Module.arguments = args;
  Module.canvas = canvas;
  Module.print = (text) => console.log(text);
  Module.printErr = (text) => console.log(text);

  // Text the game reads as a file: fetched before the start (the script, remote values).
  function fetchToFile(url, path, option) {
    addRunDependency('fetch ' + path);
    fetch(url).then((r) => {
      if (!r.ok) throw new Error('HTTP ' + r.status);
      return r.text();
    }).then((text) => {
      FS.writeFile(path, text);
      args.push(option, path);
    }).catch((e) => console.log('tightspot: cannot fetch ' + url + ': ' + e.message))
      .finally(() => removeRunDependency('fetch ' + path));
  }

  // Added to (not replacing) the list: the data package registers its own step there.
  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    ENV.HOME = home;
    ENV.TIGHTSPOT_ASSETS = '/assets';
    FS.mkdirTree(home);
    FS.mount(IDBFS, {}, home);
    addRunDependency('saved game');
    FS.syncfs(true, (err) => {
      if (err) console.log('tightspot: the saved game cannot be read: ' + err);
      removeRunDependency('saved game');
    });
    if (params.has('script')) fetchToFile(params.get('script'), '/tmp/script.txt', '--script');
    // http(s) addresses are fetched by the game itself; anything else is a file on this site.
    const rc = params.get('remote-config');
    if (rc !== null) {
      const url = new URL(rc, location.href);
      if (/^https?:$/.test(url.protocol) && /^[a-z]+:\/\//i.test(rc)) args.push('--remote-config', rc);
      else fetchToFile(url.href, '/tmp/remote_config.json', '--remote-config');
    }
  });

  // Writing back to IndexedDB happens in the background, one write at a time; a request made
  // during a write is carried out right after it. A write can fail when the game removes a
  // file meanwhile (the database's journal at close): it is tried again shortly.
  let writing = false, again = false, waiters = [];
  Module.tsPersist = function () {
    if (writing) { again = true; return; }
    writing = true;
    const done = waiters;
    waiters = [];
    FS.syncfs(false, (err) => {
      writing = false;
      if (err) {
        console.log('tightspot: the saved game could not be written yet: ' + err);
        waiters = done.concat(waiters);
        setTimeout(Module.tsPersist, 250);
        return;
      }
      for (const f of done) f();
      if (again) { again = false; Module.tsPersist(); }
    });
  };
  // Resolves once everything written so far is in IndexedDB.
  Module.tsFlush = () => new Promise((resolve) => { waiters.push(resolve); Module.tsPersist(); });
  // Settings and the log are written as files at any time: catch them up now and then and
  // whenever the page is hidden or left.
  setInterval(() => { if (typeof FS !== 'undefined' && calledRun) Module.tsPersist(); }, 2000);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden' && calledRun) Module.tsPersist();
  });
  // Where the settings are kept (the page's tests read and write them).
  Module.tsSettingsPath = () => {
    FS.mkdirTree(home + '/.config/tightspot');
    return home + '/.config/tightspot/settings.json';
  };
  Module.tsExit = (code) => { console.log('tightspot: exit ' + code); Module.tsPersist(); };

  Module.onRuntimeInitialized = () => { status.remove(); canvas.focus(); };
  Module.setStatus = (text) => { if (status.isConnected) status.textContent = text || 'Loading…'; };

  // Browsers hold audio until the player does something: resume it then.
  function startAudio() {
    const sdl = Module.SDL2;
    if (sdl && sdl.audioContext && sdl.audioContext.state === 'suspended') sdl.audioContext.resume();
  }
  for (const type of ['pointerdown', 'touchstart', 'keydown'])
    window.addEventListener(type, startAudio, { capture: true, passive: true });

  const full = document.getElementById('fullscreen');
  if (!document.fullscreenEnabled) full.classList.add('hidden');
  full.addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
    canvas.focus();
  });
})();
