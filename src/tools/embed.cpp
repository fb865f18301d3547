// Build-time generator; never part of the program.
//
//   norvane_embed assets <dist folder> <out.cpp> <out.bin> <out.S>
//     Every file of the web build, brotli-compressed, concatenated into out.bin (pulled into the executable by
//     out.S with .incbin); out.cpp holds the table {path, offset, compressed size, size} sorted by path, the
//     'sha256-…' source of every script file, and per HTML document the sources of its inline scripts.
//   norvane_embed config <app.json> <capabilities.json> <out.cpp>
//     The compiled-in configuration and capability set as code that only fills records.
#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Writes only when the text changed, so an unchanged configuration does not rebuild the program.
void write_if_changed(const fs::path& path, const std::string& text) {
  std::error_code error;
  if (fs::exists(path, error)) {
    try {
      if (read_file(path) == text) return;
    } catch (...) {
    }
  }
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A C++ string literal holding exactly these bytes.
std::string literal(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += char(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

std::string hash_source(const std::string& bytes) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()), gssize(bytes.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* base64 = g_base64_encode(digest, length);
  std::string source = std::string("'sha256-") + base64 + "'";
  g_free(base64);
  return source;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// The bodies of the <script> elements without a src attribute, byte for byte as the browser hashes them.
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> scripts;
  std::string folded = lower(html);
  size_t at = 0;
  while ((at = folded.find("<script", at)) != std::string::npos) {
    size_t tag_end = folded.find('>', at);
    if (tag_end == std::string::npos) break;
    std::string tag = folded.substr(at, tag_end - at);
    size_t close = folded.find("</script", tag_end);
    if (close == std::string::npos) break;
    if (tag.find(" src=") == std::string::npos && tag.find(" src ") == std::string::npos)
      scripts.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    at = close;
  }
  return scripts;
}

std::string compress(const std::string& raw) {
  size_t size = BrotliEncoderMaxCompressedSize(raw.size());
  if (size == 0) size = raw.size() + 1024;
  std::string out(size, '\0');
  // Quality 11 would shave a few per cent more at many times the build time of the large chunks.
  if (!BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                             reinterpret_cast<const uint8_t*>(raw.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli failed");
  out.resize(size);
  return out;
}

int embed_assets(const fs::path& dist, const fs::path& out_cpp, const fs::path& out_bin, const fs::path& out_asm) {
  struct Entry {
    std::string path;
    size_t offset, size, raw_size;
  };
  std::vector<fs::path> files;
  if (fs::is_directory(dist)) {
    for (auto& item : fs::recursive_directory_iterator(dist))
      if (item.is_regular_file()) files.push_back(item.path());
  } else {
    std::cerr << "norvane_embed: " << dist << " is missing; the program will serve no web application\n";
  }
  std::vector<Entry> entries;
  std::vector<std::string> script_hashes;
  std::vector<std::pair<std::string, std::vector<std::string>>> inline_hashes;
  std::string blob;
  for (auto& file : files) {
    std::string key = "/" + fs::relative(file, dist).generic_string();
    std::string raw = read_file(file);
    std::string ext = lower(file.extension().string());
    if (ext == ".js" || ext == ".mjs") script_hashes.push_back(hash_source(raw));
    if (ext == ".html") {
      std::vector<std::string> hashes;
      for (auto& script : inline_scripts(raw)) hashes.push_back(hash_source(script));
      inline_hashes.emplace_back(key, hashes);
    }
    std::string packed = compress(raw);
    entries.push_back({key, blob.size(), packed.size(), raw.size()});
    blob += packed;
  }
  std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.path < b.path; });
  std::sort(script_hashes.begin(), script_hashes.end());
  std::sort(inline_hashes.begin(), inline_hashes.end());

  std::ostringstream cpp;
  cpp << "// Generated by norvane_embed from the web build; do not edit.\n"
      << "#include \"core/embedded_assets.h\"\n\n"
      << "extern \"C\" const unsigned char norvane_assets_blob[];\n\n"
      << "namespace norvane {\n\n"
      << "EmbeddedAssets load_embedded_assets() {\n"
      << "  EmbeddedAssets assets;\n"
      << "  const unsigned char* blob = norvane_assets_blob;\n"
      << "  (void)blob;\n";
  for (auto& e : entries)
    cpp << "  assets.files.push_back({" << literal(e.path) << ", {blob + " << e.offset << ", " << e.size << "}, "
        << e.raw_size << "});\n";
  for (auto& h : script_hashes) cpp << "  assets.script_hashes.push_back(" << literal(h) << ");\n";
  for (auto& [path, hashes] : inline_hashes) {
    cpp << "  assets.inline_hashes[" << literal(path) << "] = {";
    for (size_t i = 0; i < hashes.size(); ++i) cpp << (i ? ", " : "") << literal(hashes[i]);
    cpp << "};\n";
  }
  cpp << "  return assets;\n}\n\n}  // namespace norvane\n";

  std::ostringstream as;
  as << "/* Generated by norvane_embed; do not edit. */\n"
     << "  .section .rodata.norvane_assets,\"a\"\n"
     << "  .balign 16\n"
     << "  .globl norvane_assets_blob\n"
     << "norvane_assets_blob:\n"
     << "  .incbin " << literal(fs::absolute(out_bin).string()) << "\n"
     << "  .byte 0\n"
     << "  .section .note.GNU-stack,\"\",@progbits\n";

  write_if_changed(out_bin, blob);
  write_if_changed(out_cpp, cpp.str());
  write_if_changed(out_asm, as.str());
  return 0;
}

// A C++ expression that builds the JSON value with its keys inserted in the file's order.
std::string json_expression(const Json& value) {
  if (value.is_object()) {
    std::string out = "[] { Json o = Json::object(); ";
    for (auto& [key, item] : value.items()) out += "o[" + literal(key) + "] = " + json_expression(item) + "; ";
    return out + "return o; }()";
  }
  if (value.is_array()) {
    std::string out = "[] { Json a = Json::array(); ";
    for (auto& item : value) out += "a.push_back(" + json_expression(item) + "); ";
    return out + "return a; }()";
  }
  if (value.is_string()) return "Json(std::string(" + literal(value.get<std::string>()) + "))";
  if (value.is_null()) return "Json(nullptr)";
  return "Json::parse(" + literal(value.dump()) + ")";
}

std::string string_list(const Json& list) {
  std::string out = "{";
  for (size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + literal(list[i].get<std::string>());
  return out + "}";
}

// The icons a GTK window can carry: the PNG ones. The bundle list also names .icns and .ico files for other systems.
std::string png_list(const Json& list) {
  Json pngs = Json::array();
  for (auto& item : list) {
    std::string name = item.get<std::string>();
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".png") == 0) pngs.push_back(name);
  }
  return string_list(pngs);
}

int embed_config(const fs::path& app_file, const fs::path& capability_file, const fs::path& out_cpp) {
  Json app = Json::parse(read_file(app_file));
  Json caps = Json::parse(read_file(capability_file));
  std::ostringstream cpp;
  cpp << "// Generated by norvane_embed from config/app.json and config/capabilities.json; do not edit.\n"
      << "#include \"core/app_context.h\"\n\n"
      << "namespace norvane {\n\n"
      << "void fill_generated_config(ShellConfig& config, PackageInfo& package, CapabilitySet& capabilities) {\n"
      << "  config.product_name = " << literal(app["productName"].get<std::string>()) << ";\n"
      << "  config.version_text = " << literal(app["version"].get<std::string>()) << ";\n"
      << "  config.identifier = " << literal(app["identifier"].get<std::string>()) << ";\n";
  for (auto& directive : app["security"]["csp"])
    cpp << "  config.csp.push_back({" << literal(directive[0].get<std::string>()) << ", "
        << string_list(directive[1]) << "});\n";
  cpp << "  config.dev_csp = " << (app["security"]["devCsp"].is_null() ? "false" : "true") << ";\n"
      << "  config.freeze_prototype = " << (app["security"]["freezePrototype"].get<bool>() ? "true" : "false")
      << ";\n"
      << "  config.global_script_interface = "
      << (app["app"]["withGlobalScriptInterface"].get<bool>() ? "true" : "false") << ";\n"
      << "  config.dev_url_text = " << literal(app["build"]["devUrl"].get<std::string>()) << ";\n"
      << "  config.frontend_dist = " << literal(app["build"]["frontendDist"].get<std::string>()) << ";\n"
      << "  config.icons = " << png_list(app["bundle"]["icon"]) << ";\n"
      << "  config.plugins = Json::object();\n";
  for (auto& [name, block] : app["plugins"].items())
    cpp << "  config.plugins[" << literal(name) << "] = " << json_expression(block) << ";\n";
  auto& pkg = app["package"];
  cpp << "  package.name = " << literal(pkg["name"].get<std::string>()) << ";\n"
      << "  package.version_text = config.version_text;\n"
      << "  package.authors = " << string_list(pkg["authors"]) << ";\n"
      << "  package.description = " << literal(pkg["description"].get<std::string>()) << ";\n"
      << "  package.package_name = " << literal(pkg["packageName"].get<std::string>()) << ";\n";
  for (auto& command : caps["commands"])
    cpp << "  capabilities.allowed[" << literal(command.get<std::string>()) << "].push_back({"
        << (caps["local"].get<bool>() ? "true" : "false") << ", " << string_list(caps["windows"]) << "});\n";
  cpp << "}\n\n}  // namespace norvane\n";
  write_if_changed(out_cpp, cpp.str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "assets" && argc == 6) return embed_assets(argv[2], argv[3], argv[4], argv[5]);
    if (mode == "config" && argc == 5) return embed_config(argv[2], argv[3], argv[4]);
    std::cerr << "usage: norvane_embed assets <dist> <out.cpp> <out.bin> <out.S>\n"
                 "       norvane_embed config <app.json> <capabilities.json> <out.cpp>\n";
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "norvane_embed: " << error.what() << "\n";
    return 1;
  }
}
