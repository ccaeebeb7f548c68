// Shared parts of the document engine's tests: a render interface that records what it is
// asked to do, the engine started with the menu fonts, and SDL's software renderer drawing
// into a surface that can be probed and saved.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "ui/rml.h"

namespace uitest {

// The build's assets folder (fonts) and the fixture documents' folder.
std::string assets_folder();
std::string fixture_folder();
// Where rendering tests leave their pictures.
std::string output_folder();

class RecordingRender : public Rml::RenderInterface {
public:
    struct Call {
        int vertices;
        int indices;
        Rml::TextureHandle texture;
    };

    void RenderGeometry(const Rml::Vertex* vertices, int num_vertices, const int* indices, int num_indices,
                        Rml::TextureHandle texture, Rml::Vector2f translation) override;
    void EnableScissorRegion(bool enable) override { scissor_on = enable; }
    void SetScissorRegion(Rml::Rectanglei region) override { scissors.push_back(region); }
    bool LoadTexture(Rml::TextureHandle& handle, Rml::Vector2i& dimensions, const std::string& source) override;
    bool GenerateTexture(Rml::TextureHandle& handle, const uint8_t* rgba, Rml::Vector2i dimensions) override;
    void ReleaseTexture(Rml::TextureHandle handle) override;

    std::vector<Call> calls;
    std::vector<Rml::Vertex> vertices;
    std::vector<Rml::Rectanglei> scissors;
    bool scissor_on = false;
    int generated = 0;
    int loaded = 0;
    int released = 0;
    std::map<Rml::TextureHandle, Rml::Vector2i> live;  // made and not released
    // Files LoadTexture answers for, by path ending, with their size.
    std::map<std::string, Rml::Vector2i> files;

private:
    Rml::TextureHandle next_ = 1;
};

// Starts the engine on a render interface with the menu fonts and a context "test".
class EngineTest : public ::testing::Test {
protected:
    explicit EngineTest(Rml::RenderInterface* render = nullptr);
    void SetUp() override;
    void TearDown() override;

    // Loads a document from markup (shown); relative paths start in the fixture folder.
    Rml::ElementDocument* load(const std::string& markup);
    Rml::ElementDocument* load_file(const std::string& name);

    RecordingRender recording;
    Rml::RenderInterface* render;
    Rml::Context* context = nullptr;
    Rml::Vector2i size{1280, 720};
};

// A markup document with the fixture style sheet linked, around a body's content.
std::string page(const std::string& style, const std::string& body);

}  // namespace uitest
