#include "GalleryPage.h"

#include <map>

namespace {

std::map<std::string, GalleryPageFactory>& Registry() {
  static std::map<std::string, GalleryPageFactory> pages;
  return pages;
}

}  // namespace

GalleryPageRegistration::GalleryPageRegistration(const char* name, GalleryPageFactory factory) {
  Registry()[name] = std::move(factory);
}

std::unique_ptr<GalleryPage> MakeGalleryPage(const std::string& name) {
  auto found = Registry().find(name);
  return found == Registry().end() ? nullptr : found->second();
}

std::vector<std::string> GalleryPageNames() {
  std::vector<std::string> names;
  for (const auto& entry : Registry()) names.push_back(entry.first);
  return names;
}
