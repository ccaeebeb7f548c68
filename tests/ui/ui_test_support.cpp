#include "tests/ui/ui_test_support.h"

#include <filesystem>

#include "ui/menu_font_files.h"

namespace uitest {

std::string assets_folder() { return QZ3_ASSETS_DIR; }
std::string fixture_folder() { return QZ3_UI_FIXTURES; }

std::string output_folder() {
    const std::string folder = std::string(QZ3_UI_OUTPUT);
    std::filesystem::create_directories(folder);
    return folder;
}

void RecordingRender::RenderGeometry(const Rml::Vertex* v, int num_vertices, const int*, int num_indices,
                                     Rml::TextureHandle texture, Rml::Vector2f) {
    calls.push_back({num_vertices, num_indices, texture});
    vertices.insert(vertices.end(), v, v + num_vertices);
}

bool RecordingRender::LoadTexture(Rml::TextureHandle& handle, Rml::Vector2i& dimensions, const std::string& source) {
    for (const auto& [ending, size] : files) {
        if (source.size() >= ending.size() &&
            source.compare(source.size() - ending.size(), ending.size(), ending) == 0) {
            handle = next_++;
            dimensions = size;
            live[handle] = size;
            ++loaded;
            return true;
        }
    }
    return false;
}

bool RecordingRender::GenerateTexture(Rml::TextureHandle& handle, const uint8_t*, Rml::Vector2i dimensions) {
    handle = next_++;
    live[handle] = dimensions;
    ++generated;
    return true;
}

void RecordingRender::ReleaseTexture(Rml::TextureHandle handle) {
    live.erase(handle);
    ++released;
}

EngineTest::EngineTest(Rml::RenderInterface* r) : render(r ? r : &recording) {
    recording.files["/flags.png"] = {384, 32};
    recording.files["/check.bmp"] = {24, 24};
}

void EngineTest::SetUp() {
    Rml::SetRenderInterface(render);
    ASSERT_TRUE(Rml::Initialise());
    for (const ui::MenuFontFile& f : ui::menu_font_files)
        ASSERT_TRUE(ui::load_menu_font(assets_folder() + "/fonts", f)) << f.file;
    context = Rml::CreateContext("test", size);
    ASSERT_NE(context, nullptr);
}

void EngineTest::TearDown() {
    Rml::Shutdown();
    Rml::SetRenderInterface(nullptr);
}

Rml::ElementDocument* EngineTest::load(const std::string& markup) {
    Rml::ElementDocument* doc = context->LoadDocumentFromMemory(markup, fixture_folder());
    if (doc) doc->Show();
    return doc;
}

Rml::ElementDocument* EngineTest::load_file(const std::string& name) {
    Rml::ElementDocument* doc = context->LoadDocument(fixture_folder() + "/" + name);
    if (doc) doc->Show();
    return doc;
}

std::string page(const std::string& style, const std::string& body) {
    return "<rml><head><style>" + style + "</style></head><body>" + body + "</body></rml>";
}

}  // namespace uitest
