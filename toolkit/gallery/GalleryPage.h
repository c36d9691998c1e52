// The pages of the gallery: each is its own file that registers a factory under the page's
// name, so adding a page adds one file. A page builds its nodes in the gallery window's page
// area, prints its events through the host and may take commands of its own from standard
// input.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class SWindowBase;
class SWindowFrame;

struct GalleryOptions {
  std::string page = "frames";
  std::string linkTarget = "https://example.invalid/";
};

// What a page has of the gallery. UI thread.
class GalleryHost {
 public:
  virtual ~GalleryHost() = default;
  // One line on standard output, flushed.
  virtual void Print(const std::string& line) = 0;
  // "<event> <name> [values]".
  virtual void Event(const std::string& event, const std::string& name,
                     const std::vector<std::string>& values = {}) = 0;
  // The gallery window.
  virtual SWindowFrame* Frame() = 0;
  virtual const GalleryOptions& Options() const = 0;
};

class GalleryPage {
 public:
  virtual ~GalleryPage() = default;
  // Builds the page in `area`, a node that fills the window below its caption.
  virtual void Create(SWindowBase* area, GalleryHost& host) = 0;
  // A line of standard input that the gallery does not know itself, split at blanks; true
  // when the page took it.
  virtual bool OnCommand(const std::vector<std::string>& /*words*/) { return false; }
};

using GalleryPageFactory = std::function<std::unique_ptr<GalleryPage>()>;

// A page's file holds one of these at namespace scope:
//   static GalleryPageRegistration registration("frames", [] { return std::make_unique<FramesPage>(); });
struct GalleryPageRegistration {
  GalleryPageRegistration(const char* name, GalleryPageFactory factory);
};

// The page of that name, or null.
std::unique_ptr<GalleryPage> MakeGalleryPage(const std::string& name);
// The names registered, sorted.
std::vector<std::string> GalleryPageNames();
