#pragma once
// assets/manifest.txt: the stored assets' geometry (sizes, keys, counts) in
// their stored order, the one place that holds it.
#include <string>
#include <utility>
#include <vector>

#include "asset_rules.h"

namespace assetgen {

struct ManifestEntry {
  std::string kind;  // picture, sheet, font, credits, points, module
  std::string name;
  std::vector<std::pair<std::string, std::string>> fields;

  // A field's value; refuses a missing field or, for Int, a value that is not
  // a plain decimal number.
  const std::string& Text(const std::string& key, RefuseFn refuse) const;
  int Int(const std::string& key, RefuseFn refuse) const;
  int IntOr(const std::string& key, int fallback, RefuseFn refuse) const;
};

std::vector<ManifestEntry> ParseManifest(const std::string& text, RefuseFn refuse);

// The one entry of a kind (font, credits, points, module).
const ManifestEntry& OnlyOfKind(const std::vector<ManifestEntry>& manifest, const std::string& kind,
                                RefuseFn refuse);

}  // namespace assetgen
