// The page's files as the web front serves them: what the build listed in
// the page's manifest, held in memory, each in the encodings the build made
// of it, with its validator and how long a browser may keep it.
//
// The manifest, manifest.tsv beside the files, has one file a line and five
// tab-separated fields:
//
//   target  file  content type  cache-control  encodings
//
// where the target is what a browser asks for ("/", "/3f2a.../page.js"), the
// file is its name in the directory, and encodings lists the compressed
// copies the build made beside it ("gzip" is FILE.gz, "br" is FILE.br;
// "identity" alone when none). Nothing from a request ever names a path: a
// target is looked up among the manifest's, whole and exact.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kb::web {

enum class Encoding { identity, gzip, brotli };

// The Content-Encoding value of an encoding; empty for identity.
std::string_view encodingName(Encoding encoding);

// One encoding of a file: its bytes and their entity tag.
struct Representation {
  Encoding encoding = Encoding::identity;
  std::string body;
  std::string etag;
};

struct StaticFile {
  std::string target;
  std::string contentType;
  std::string cacheControl;
  // Identity first, then what the build compressed.
  std::vector<Representation> representations;
};

// The weight an Accept-Encoding header gives a coding ("gzip", "br"), named
// or covered by "*": 0 when it is not named or is refused ("gzip;q=0").
double acceptWeight(std::string_view acceptEncoding, std::string_view coding);

// Whether If-None-Match names `etag` (or is "*"), weak tags compared weakly
// as HTTP says a GET's condition is.
bool noneMatchHolds(std::string_view ifNoneMatch, std::string_view etag);

enum class ReplyStatus { ok, notModified, notFound };

struct Reply {
  ReplyStatus status = ReplyStatus::notFound;
  const StaticFile* file = nullptr;
  const Representation* representation = nullptr;
  // Whether the file has encodings to choose from, so that caches must key
  // it by Accept-Encoding.
  bool varies = false;
};

class StaticFiles {
 public:
  StaticFiles() = default;
  explicit StaticFiles(std::vector<StaticFile> files);

  // The files `directory`'s manifest lists; throws std::runtime_error naming
  // the manifest or a file that is missing or malformed.
  static StaticFiles load(const std::filesystem::path& directory);

  // The answer to a GET of `target`: the best encoding the browser accepts
  // (the smallest of equal weight), or "not modified" when the browser
  // already holds that very representation.
  Reply answer(std::string_view target, std::string_view acceptEncoding, std::string_view ifNoneMatch) const;

  const std::vector<StaticFile>& files() const { return files_; }

 private:
  std::vector<StaticFile> files_;
};

}  // namespace kb::web
