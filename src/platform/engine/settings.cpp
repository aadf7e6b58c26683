/*
 * Holds the settings as one JSON object, `doc_`, that loading replaces, the typed getters read and
 * saving writes back whole. The getters never throw over a bad value: they return the caller's
 * default. update() merges a patch into what is on disk now, so it can replace changes made in
 * memory but not yet saved. load() must come first for saving to work, because it sets the path
 * that save() and update() use.
 */
#include "platform/engine/settings.h"

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/engine/files.h"
#include "platform/engine/log.h"

namespace ts {

bool Settings::load(const std::string& path, std::string* why) {
    path_ = path;
    files::ReadResult f = files::readBounded(path, {kSettingsMaxBytes});
    if (!f.ok()) {
        doc_ = nlohmann::json::object();
        if (f.missing()) return true;
        if (why) *why = path + ": " + f.reason;
        return false;
    }
    return loadText(f.text, path, why);
}

bool Settings::loadText(const std::string& text, const std::string& source, std::string* why) {
    // With exceptions turned off, a syntax error comes back as a discarded value, which has to be
    // tested before the value is used.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        if (why) *why = source + ": not valid JSON";
        doc_ = nlohmann::json::object();
        return false;
    }
    if (!j.is_object()) {
        if (why) *why = source + ": the top level must be a JSON object";
        doc_ = nlohmann::json::object();
        return false;
    }
    doc_ = std::move(j);
    return true;
}

bool Settings::save() const {
    if (path_.empty()) return false;
    std::string tmp = path_ + ".tmp";
    {
        // The inner block closes the stream, and so flushes it, before the rename below. Writing
        // to a second file first keeps the old settings whole if the writing fails halfway.
        std::ofstream out(tmp, std::ios::trunc);
        if (!out.is_open()) return false;
        out << doc_.dump(2) << '\n';
        if (!out.good()) return false;
    }
    return std::rename(tmp.c_str(), path_.c_str()) == 0;
}

bool Settings::update(const nlohmann::json& patch, std::string* why) {
    namespace fs = std::filesystem;
    if (path_.empty()) {
        if (why) *why = "there is no settings file to save to";
        return false;
    }
    std::error_code ec;
    const files::ReadResult f = files::readBounded(path_, {kSettingsMaxBytes});
    if (!f.ok() && !f.missing()) {
        if (why) *why = path_ + ": " + f.reason + "; fix or remove it to save settings";
        return false;
    }
    if (f.ok()) {
        const nlohmann::json disk = nlohmann::json::parse(f.text, nullptr, false);
        if (disk.is_discarded() || !disk.is_object()) {
            if (why) *why = path_ + " is not a JSON object; fix or remove it to save settings";
            return false;
        }
        doc_ = disk;  // edits made by hand while the game ran are kept
    }
    // Only top-level keys are merged; an object in the patch replaces the old value entirely.
    // {"a": null, "b": 2} applied to {"a": 1, "c": 3} gives {"b": 2, "c": 3}.
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (it->is_null())
            doc_.erase(it.key());
        else
            doc_[it.key()] = *it;
    }
    const fs::path dir = fs::path(path_).parent_path();
    if (!dir.empty()) fs::create_directories(dir, ec);
    if (!save()) {
        if (why) *why = "cannot write " + path_;
        return false;
    }
    return true;
}

template <class T>
T Settings::get(const std::string& key, const T& def, const char* typeName,
                bool (nlohmann::json::*test)() const noexcept) const {
    auto it = doc_.find(key);
    if (it == doc_.end()) return def;
    if (!((*it).*test)()) {
        log::error("{}: setting \"{}\" must be {}; using the default",
                   path_.empty() ? "settings" : path_, key, typeName);
        return def;
    }
    return it->template get<T>();
}

std::string Settings::getString(const std::string& key, const std::string& def) const {
    return get<std::string>(key, def, "a text", &nlohmann::json::is_string);
}

double Settings::getNumber(const std::string& key, double def) const {
    double v = get<double>(key, def, "a number", &nlohmann::json::is_number);
    if (!std::isfinite(v)) return def;
    return v;
}

int Settings::getInt(const std::string& key, int def) const {
    double v = getNumber(key, def);
    // Converting a double outside the range of int is undefined, so the range is tested before the
    // cast. The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
    if (v < -2147483648.0 || v > 2147483647.0) {
        log::error("{}: setting \"{}\" is out of range; using the default", path_, key);
        return def;
    }
    return static_cast<int>(v);
}

bool Settings::getBool(const std::string& key, bool def) const {
    return get<bool>(key, def, "true or false", &nlohmann::json::is_boolean);
}

}  // namespace ts
