#pragma once
// The player's settings file ($XDG_CONFIG_HOME/tightspot/settings.json): one JSON object.
// Unknown keys are kept; a value of the wrong type falls back to the default with one error
// line naming the file, the key and the reason.

#include <nlohmann/json.hpp>
#include <string>

namespace ts {

// A settings file is a few KiB; anything past this is not one.
inline constexpr std::size_t kSettingsMaxBytes = 1u << 20;

class Settings {
  public:
    Settings() = default;
    // Reads the file; a missing file is an empty object. False (with a message naming the
    // file and the reason in `why`) for a file that exists but cannot be used: not JSON, not a
    // regular file, or larger than kSettingsMaxBytes.
    bool load(const std::string& path, std::string* why);
    bool loadText(const std::string& text, const std::string& source, std::string* why);
    bool save() const;
    // Rereads the file (edits made by hand while the game ran are kept), applies `patch` (a
    // null value removes its key), creates the folder and saves. Refuses (false, reason in
    // `why`) when the file on disk is not a JSON object, so a file the player broke by hand is
    // never replaced by one holding only what changed.
    bool update(const nlohmann::json& patch, std::string* why);

    std::string getString(const std::string& key, const std::string& def) const;
    double getNumber(const std::string& key, double def) const;
    int getInt(const std::string& key, int def) const;
    bool getBool(const std::string& key, bool def) const;
    void set(const std::string& key, nlohmann::json value) { doc_[key] = std::move(value); }
    bool has(const std::string& key) const { return doc_.contains(key); }
    const nlohmann::json& doc() const { return doc_; }
    const std::string& path() const { return path_; }

  private:
    template <class T>
    T get(const std::string& key, const T& def, const char* typeName,
          bool (nlohmann::json::*test)() const noexcept) const;
    std::string path_;
    nlohmann::json doc_ = nlohmann::json::object();
};

}  // namespace ts
