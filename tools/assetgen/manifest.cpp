/*
 * Turns manifest text into entries of kind, name and key=value fields, kept in line order, which
 * callers then query by key or by kind. Values stay text until Int converts them, so a bad number
 * is refused at lookup, not while parsing.
 */
#include "manifest.h"

#include <sstream>

namespace assetgen {

namespace {

const std::string kAsset = "manifest";

bool PlainNumber(const std::string& s) {
  // Nine digits at most keeps std::stoi in range: 999999999 fits a 32-bit int. Signs and spaces
  // fail too.
  return !s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

const std::string& ManifestEntry::Text(const std::string& key, RefuseFn refuse) const {
  for (const auto& [k, v] : fields) {
    // The first match wins when a key is repeated.
    if (k == key) return v;
  }
  refuse(kAsset, name + " needs " + key + "=");
  static const std::string none;
  return none;
}

int ManifestEntry::Int(const std::string& key, RefuseFn refuse) const {
  const std::string& v = Text(key, refuse);
  if (!PlainNumber(v)) refuse(kAsset, name + ": " + key + " must be a number, is " + v);
  return std::stoi(v);
}

int ManifestEntry::IntOr(const std::string& key, int fallback, RefuseFn refuse) const {
  for (const auto& [k, v] : fields) {
    // The fallback covers only an absent key; a present but malformed value is still refused.
    if (k == key) return Int(key, refuse);
  }
  return fallback;
}

std::vector<ManifestEntry> ParseManifest(const std::string& text, RefuseFn refuse) {
  std::vector<ManifestEntry> entries;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Without a '#', find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    ManifestEntry e;
    if (!(words >> e.kind)) continue;
    if (!(words >> e.name)) refuse(kAsset, "line " + std::to_string(number) + " names no asset");
    std::string field;
    while (words >> field) {
      const auto eq = field.find('=');
      if (eq == std::string::npos || eq == 0) {
        refuse(kAsset, "line " + std::to_string(number) + ": " + field + " is not key=value");
      }
      // Splits at the first '=': "a=b=c" gives key "a", value "b=c", and "a=" an empty value.
      e.fields.emplace_back(field.substr(0, eq), field.substr(eq + 1));
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

const ManifestEntry& OnlyOfKind(const std::vector<ManifestEntry>& manifest, const std::string& kind,
                                RefuseFn refuse) {
  const ManifestEntry* found = nullptr;
  for (const ManifestEntry& e : manifest) {
    if (e.kind != kind) continue;
    if (found != nullptr) refuse(kAsset, "more than one " + kind);
    found = &e;
  }
  if (found == nullptr) refuse(kAsset, "no " + kind + " entry");
  // Points into the caller's vector, so it must outlive the reference.
  return *found;
}

}  // namespace assetgen
