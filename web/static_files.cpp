// The page's files from the build's manifest, and the choice among their
// encodings and validators for each request.
#include "web/static_files.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kb::web {

namespace {

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool sameLetters(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// Calls `each` with every comma-separated element of a header's value.
template <class Each>
void forEachElement(std::string_view value, Each each) {
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    each(trim(value.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
}

// A weight, "q=0.5", as HTTP writes it: 0 to 1 with up to three decimals.
// One that cannot be read counts as 1, as if it were not there.
double weightOf(std::string_view parameters) {
  double weight = 1;
  while (!parameters.empty()) {
    const std::size_t semicolon = parameters.find(';');
    const std::string_view parameter = trim(parameters.substr(0, semicolon));
    if (parameter.size() > 2 && (parameter[0] == 'q' || parameter[0] == 'Q') && parameter[1] == '=') {
      const std::string_view number = parameter.substr(2);
      double read = 0;
      const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), read);
      if (error == std::errc{} && end == number.data() + number.size() && read >= 0 && read <= 1) weight = read;
    }
    if (semicolon == std::string_view::npos) break;
    parameters.remove_prefix(semicolon + 1);
  }
  return weight;
}

// FNV-1a over the bytes: the same tag for the same bytes in every run and
// build, which is all a validator needs.
std::string tagOf(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037u;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211u;
  }
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, hash, 16).ptr;
  return std::string(digits, end);
}

std::string readWhole(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("the page's file " + path.string() + " is missing");
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> found;
  while (true) {
    const std::size_t tab = line.find('\t');
    found.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return found;
    line.remove_prefix(tab + 1);
  }
}

struct Coding {
  std::string_view name;
  Encoding encoding;
  std::string_view suffix;
};
constexpr Coding codings[] = {
    {"gzip", Encoding::gzip, ".gz"},
    {"br", Encoding::brotli, ".br"},
};

}  // namespace

std::string_view encodingName(Encoding encoding) {
  for (const Coding& coding : codings) {
    if (coding.encoding == encoding) return coding.name;
  }
  return {};
}

double acceptWeight(std::string_view acceptEncoding, std::string_view coding) {
  double named = -1;
  double wildcard = -1;
  forEachElement(acceptEncoding, [&](std::string_view element) {
    const std::size_t semicolon = element.find(';');
    const std::string_view name = trim(element.substr(0, semicolon));
    const double weight = semicolon == std::string_view::npos ? 1 : weightOf(element.substr(semicolon + 1));
    if (sameLetters(name, coding))
      named = std::max(named, weight);
    else if (name == "*")
      wildcard = std::max(wildcard, weight);
  });
  if (named >= 0) return named;
  return wildcard >= 0 ? wildcard : 0;
}

bool noneMatchHolds(std::string_view ifNoneMatch, std::string_view etag) {
  const auto strong = [](std::string_view tag) { return tag.substr(0, 2) == "W/" ? tag.substr(2) : tag; };
  bool found = false;
  forEachElement(ifNoneMatch, [&](std::string_view tag) {
    if (tag == "*" || (!tag.empty() && strong(tag) == strong(etag))) found = true;
  });
  return found;
}

StaticFiles::StaticFiles(std::vector<StaticFile> files) : files_(std::move(files)) {}

StaticFiles StaticFiles::load(const std::filesystem::path& directory) {
  const std::filesystem::path manifest = directory / "manifest.tsv";
  const std::string text = readWhole(manifest);
  std::vector<StaticFile> files;
  std::string_view rest = text;
  for (int number = 1; !rest.empty(); ++number) {
    const std::size_t newline = rest.find('\n');
    const std::string_view line = rest.substr(0, newline);
    rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
    if (line.empty()) continue;
    const std::vector<std::string_view> parts = fields(line);
    const auto malformed = [&](const std::string& why) {
      return std::runtime_error(manifest.string() + " line " + std::to_string(number) + ": " + why);
    };
    if (parts.size() != 5) throw malformed("it has " + std::to_string(parts.size()) + " fields, not 5");
    if (parts[0].empty() || parts[0][0] != '/') throw malformed("the target does not start with /");
    // The file is a name in the directory, never a path out of it.
    if (parts[1].empty() || parts[1].find('/') != std::string_view::npos || parts[1].front() == '.') {
      throw malformed("the file is not a plain name");
    }
    StaticFile file{std::string(parts[0]), std::string(parts[2]), std::string(parts[3]), {}};
    const std::filesystem::path path = directory / std::string(parts[1]);
    std::string identity = readWhole(path);
    // The validator is taken from the bytes read, so that a file replaced
    // under the same name is never taken for the one a browser holds.
    const std::string tag = tagOf(identity);
    file.representations.push_back({Encoding::identity, std::move(identity), '"' + tag + '"'});
    forEachElement(parts[4], [&](std::string_view name) {
      if (name == "identity" || name.empty()) return;
      const auto coding =
          std::find_if(std::begin(codings), std::end(codings), [&](const Coding& known) { return known.name == name; });
      if (coding == std::end(codings)) throw malformed("unknown encoding " + std::string(name));
      file.representations.push_back({coding->encoding, readWhole(path.string() + std::string(coding->suffix)),
                                      '"' + tag + '-' + std::string(coding->name) + '"'});
    });
    files.push_back(std::move(file));
  }
  if (files.empty()) throw std::runtime_error(manifest.string() + " lists no files");
  return StaticFiles(std::move(files));
}

Reply StaticFiles::answer(std::string_view target, std::string_view acceptEncoding,
                          std::string_view ifNoneMatch) const {
  const auto file =
      std::find_if(files_.begin(), files_.end(), [&](const StaticFile& each) { return each.target == target; });
  if (file == files_.end()) return {};
  const Representation* best = &file->representations.front();
  double bestWeight = 0;
  for (const Representation& representation : file->representations) {
    if (representation.encoding == Encoding::identity) continue;
    const double weight = acceptWeight(acceptEncoding, encodingName(representation.encoding));
    // Of equal weight the smaller wins: the build compresses best with br.
    if (weight > bestWeight || (weight == bestWeight && weight > 0 && representation.body.size() < best->body.size())) {
      best = &representation;
      bestWeight = weight;
    }
  }
  const bool varies = file->representations.size() > 1;
  const ReplyStatus status =
      !ifNoneMatch.empty() && noneMatchHolds(ifNoneMatch, best->etag) ? ReplyStatus::notModified : ReplyStatus::ok;
  return {status, &*file, best, varies};
}

}  // namespace kb::web
