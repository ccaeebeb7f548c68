#include "ui/document_builder.h"

#include <memory>
#include <vector>

#include "platform/file_read.h"
#include "ui/core_state.h"
#include "ui/element_document.h"
#include "ui/element_state.h"
#include "ui/element_text.h"
#include "ui/markup_parser.h"
#include "ui/style_sheet.h"

namespace ui {
namespace {

void attach(Rml::Element& parent, std::unique_ptr<Rml::Element> child) {
    ElementState& s = child->engine_state();
    s.parent = &parent;
    s.document = parent.engine_state().document;
    parent.engine_state().children.push_back(std::move(child));
}

void apply_attributes(Rml::Element& element, std::vector<MarkupAttribute>& attributes) {
    for (MarkupAttribute& a : attributes) element.SetAttribute(a.name, a.value);
}

class FragmentBuilder : public MarkupHandler {
public:
    explicit FragmentBuilder(Rml::Element& root) { stack_.push_back(&root); }

    void open_element(const std::string& tag, std::vector<MarkupAttribute>& attributes) override {
        auto element = std::make_unique<Rml::Element>(tag);
        Rml::Element* raw = element.get();
        attach(*stack_.back(), std::move(element));
        apply_attributes(*raw, attributes);
        stack_.push_back(raw);
    }

    void close_element(const std::string&) override {
        if (stack_.size() > 1) stack_.pop_back();
    }

    void text(const std::string& text) override { append_text(*stack_.back(), text); }

    static void append_text(Rml::Element& parent, const std::string& text) {
        auto& children = parent.engine_state().children;
        if (!children.empty() && children.back()->engine_state().is_text) {
            auto* last = static_cast<Rml::ElementText*>(children.back().get());
            last->SetText(last->GetText() + text);
            return;
        }
        attach(parent, std::make_unique<Rml::ElementText>(text));
    }

private:
    std::vector<Rml::Element*> stack_;
};

class DocumentBuilder : public MarkupHandler {
public:
    DocumentBuilder(Rml::ElementDocument& document, const std::string& folder, const std::string& name)
        : document_(document), folder_(folder), name_(name), body_(document) {}

    void open_element(const std::string& tag, std::vector<MarkupAttribute>& attributes) override {
        if (in_body_ > 0) {
            ++in_body_;
            body_.open_element(tag, attributes);
            return;
        }
        if (tag == "rml" || tag == "html") return;
        if (tag == "head") {
            in_head_ = true;
            return;
        }
        if (tag == "body") {
            apply_attributes(document_, attributes);
            in_body_ = 1;
            body_tag_ = true;
            return;
        }
        if (in_head_) {
            head_tag_ = tag;
            if (tag == "link") load_link(attributes);
            return;
        }
        // Content before any body element belongs to the body.
        ++in_body_;
        body_.open_element(tag, attributes);
    }

    void close_element(const std::string& tag) override {
        if (in_body_ > 0) {
            --in_body_;
            if (in_body_ > 0 || !body_tag_ || tag != "body") body_.close_element(tag);
            return;
        }
        if (tag == "head") in_head_ = false;
        head_tag_.clear();
    }

    void text(const std::string& text) override {
        if (in_body_ > 0) {
            body_.text(text);
            return;
        }
        if (in_head_) {
            if (head_tag_ == "style")
                parse_sheet(text, folder_, name_);
            else if (head_tag_ == "title")
                document_.engine_state().doc->title += text;
            return;
        }
        // Text outside head and body: only white space is expected there.
        if (text.find_first_not_of(" \t\r\n") != std::string::npos) body_.text(text);
    }

private:
    void load_link(const std::vector<MarkupAttribute>& attributes) {
        std::string href;
        for (const MarkupAttribute& a : attributes)
            if (a.name == "href") href = a.value;
        if (href.empty()) return;
        const std::string path = join_path(folder_, href);
        std::string text, error;
        if (!read_whole_file(path, text, error)) {
            log_line(Rml::Log::Type::Warning, name_ + ": its style sheet: " + error);
            return;
        }
        const size_t slash = path.find_last_of('/');
        parse_sheet(text, slash == std::string::npos ? "" : path.substr(0, slash), path);
    }

    void parse_sheet(const std::string& text, const std::string& folder, const std::string& source) {
        std::vector<std::string> warnings;
        document_.engine_state().doc->style_sheet->parse(text, folder, &warnings);
        for (const std::string& w : warnings) log_line(Rml::Log::Type::Warning, source + ": " + w);
    }

    Rml::ElementDocument& document_;
    std::string folder_;
    std::string name_;
    FragmentBuilder body_;
    int in_body_ = 0;
    bool in_head_ = false;
    bool body_tag_ = false;
    std::string head_tag_;
};

void escape_into(std::string& out, const std::string& text, bool attribute) {
    size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"' && attribute)
            out += "&quot;";
        else if (c == '\xC2' && pos + 1 < text.size() && text[pos + 1] == '\xA0')
            out += "&nbsp;", ++pos;
        else
            out += c;
        ++pos;
    }
}

void serialise(const Rml::Element& e, std::string& out) {
    const ElementState& s = e.engine_state();
    if (s.is_text) {
        escape_into(out, s.text, false);
        return;
    }
    out += '<' + s.tag;
    if (!s.id.empty()) {
        out += " id=\"";
        escape_into(out, s.id, true);
        out += '"';
    }
    if (!s.classes.empty()) {
        out += " class=\"";
        escape_into(out, e.GetClassNames(), true);
        out += '"';
    }
    for (const auto& [name, value] : s.attributes) {
        out += ' ' + name + "=\"";
        escape_into(out, value, true);
        out += '"';
    }
    if (s.children.empty() && (s.tag == "img" || s.tag == "br")) {
        out += "/>";
        return;
    }
    out += '>';
    for (const auto& child : s.children) serialise(*child, out);
    out += "</" + s.tag + '>';
}

}  // namespace

void build_fragment(Rml::Element& parent, std::string_view markup) {
    FragmentBuilder builder(parent);
    parse_markup(markup, builder, nullptr);
}

void build_document(Rml::ElementDocument& document, std::string_view markup, const std::string& source_folder,
                    const std::string& source_name) {
    document.engine_state().doc->source_folder = source_folder;
    DocumentBuilder builder(document, source_folder, source_name);
    std::vector<std::string> warnings;
    parse_markup(markup, builder, &warnings);
    for (const std::string& w : warnings) log_line(Rml::Log::Type::Warning, source_name + ": " + w);
}

std::string inner_markup(const Rml::Element& element) {
    std::string out;
    for (const auto& child : element.engine_state().children) serialise(*child, out);
    return out;
}

}  // namespace ui
