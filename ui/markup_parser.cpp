#include "ui/markup_parser.h"

#include <cctype>
#include <cstdint>

#include "ui/ascii.h"
#include "ui/utf8.h"

namespace ui {
namespace {

bool is_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' || c == '.';
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool is_void_element(const std::string& tag) {
    return tag == "img" || tag == "br" || tag == "link" || tag == "meta" || tag == "hr" || tag == "input";
}

bool is_raw_text_element(const std::string& tag) { return tag == "style" || tag == "script"; }

// Decodes one reference starting at text[pos] == '&'; on success appends the character and
// moves pos past the ';'.
bool decode_reference(std::string_view text, size_t& pos, std::string& out) {
    const size_t end = text.find(';', pos + 1);
    if (end == std::string_view::npos || end - pos > 12) return false;
    const std::string_view name = text.substr(pos + 1, end - pos - 1);
    char32_t cp = 0;
    if (!name.empty() && name[0] == '#') {
        const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) return false;
        uint32_t value = 0;
        for (char c : digits) {
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return false;
            value = value * (hex ? 16 : 10) + d;
            if (value > 0x10FFFF) return false;
        }
        if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return false;
        cp = value;
    } else if (name == "amp")
        cp = '&';
    else if (name == "lt")
        cp = '<';
    else if (name == "gt")
        cp = '>';
    else if (name == "quot")
        cp = '"';
    else if (name == "apos")
        cp = '\'';
    else if (name == "nbsp")
        cp = 0xA0;
    else
        return false;
    utf8_append(out, cp);
    pos = end + 1;
    return true;
}

class Parser {
public:
    Parser(std::string_view in, MarkupHandler& handler, std::vector<std::string>* warnings)
        : in_(in), handler_(handler), warnings_(warnings) {}

    void run() {
        while (pos_ < in_.size()) {
            if (in_[pos_] == '<' && read_markup()) continue;
            read_text();
        }
        flush_text();
        while (!open_.empty()) {
            handler_.close_element(open_.back());
            open_.pop_back();
        }
    }

private:
    void warn(std::string message) {
        if (warnings_) warnings_->push_back(std::move(message));
    }

    void read_text() {
        // A '<' that starts no markup is text.
        const size_t start = pos_;
        pos_ = in_.find('<', pos_ + 1);
        if (pos_ == std::string_view::npos) pos_ = in_.size();
        pending_ += decode_entities(in_.substr(start, pos_ - start));
    }

    void flush_text() {
        if (pending_.empty()) return;
        handler_.text(pending_);
        pending_.clear();
    }

    // Reads a tag, comment or declaration at '<'; false when what follows is plain text.
    bool read_markup() {
        const std::string_view rest = in_.substr(pos_);
        if (rest.starts_with("<!--")) {
            flush_text();
            const size_t end = in_.find("-->", pos_ + 4);
            pos_ = end == std::string_view::npos ? in_.size() : end + 3;
            return true;
        }
        if (rest.starts_with("<!") || rest.starts_with("<?")) {
            flush_text();
            const size_t end = in_.find('>', pos_);
            pos_ = end == std::string_view::npos ? in_.size() : end + 1;
            return true;
        }
        if (rest.size() >= 2 && rest[1] == '/') return read_closing_tag();
        if (rest.size() >= 2 && std::isalpha(static_cast<unsigned char>(rest[1]))) return read_opening_tag();
        return false;
    }

    bool read_closing_tag() {
        size_t p = pos_ + 2;
        const size_t name_start = p;
        while (p < in_.size() && is_name_char(in_[p])) ++p;
        if (p == name_start) return false;
        const std::string tag = lower_ascii(in_.substr(name_start, p - name_start));
        const size_t end = in_.find('>', p);
        pos_ = end == std::string_view::npos ? in_.size() : end + 1;
        flush_text();
        close(tag);
        return true;
    }

    void close(const std::string& tag) {
        size_t depth = open_.size();
        while (depth > 0 && open_[depth - 1] != tag) --depth;
        if (depth == 0) {
            warn("a closing tag </" + tag + "> matches no open element");
            return;
        }
        while (open_.size() >= depth) {
            if (open_.back() != tag) warn("<" + open_.back() + "> closed by </" + tag + ">");
            handler_.close_element(open_.back());
            open_.pop_back();
        }
    }

    bool read_opening_tag() {
        size_t p = pos_ + 1;
        const size_t name_start = p;
        while (p < in_.size() && is_name_char(in_[p])) ++p;
        const std::string tag = lower_ascii(in_.substr(name_start, p - name_start));
        std::vector<MarkupAttribute> attributes;
        bool self_closed = false;
        for (;;) {
            while (p < in_.size() && is_space(in_[p])) ++p;
            if (p >= in_.size()) {
                warn("<" + tag + "> is not closed by '>'");
                break;
            }
            if (in_[p] == '>') {
                ++p;
                break;
            }
            if (in_[p] == '/') {
                self_closed = p + 1 < in_.size() && in_[p + 1] == '>';
                ++p;
                continue;
            }
            const size_t attr_start = p;
            while (p < in_.size() && !is_space(in_[p]) && in_[p] != '=' && in_[p] != '>' &&
                   !(in_[p] == '/' && p + 1 < in_.size() && in_[p + 1] == '>'))
                ++p;
            MarkupAttribute attribute{lower_ascii(in_.substr(attr_start, p - attr_start)), {}};
            while (p < in_.size() && is_space(in_[p])) ++p;
            if (p < in_.size() && in_[p] == '=') {
                ++p;
                while (p < in_.size() && is_space(in_[p])) ++p;
                if (p < in_.size() && (in_[p] == '"' || in_[p] == '\'')) {
                    const char quote = in_[p];
                    const size_t end = in_.find(quote, p + 1);
                    const size_t stop = end == std::string_view::npos ? in_.size() : end;
                    if (end == std::string_view::npos) warn("an attribute value of <" + tag + "> has no closing quote");
                    attribute.value = decode_entities(in_.substr(p + 1, stop - p - 1));
                    p = end == std::string_view::npos ? in_.size() : end + 1;
                } else {
                    const size_t value_start = p;
                    while (p < in_.size() && !is_space(in_[p]) && in_[p] != '>') ++p;
                    attribute.value = decode_entities(in_.substr(value_start, p - value_start));
                }
            }
            if (attribute.name.empty()) {
                ++p;  // a stray character such as '=' or a quote
                continue;
            }
            attributes.push_back(std::move(attribute));
        }
        pos_ = p;
        flush_text();
        handler_.open_element(tag, attributes);
        if (self_closed || is_void_element(tag)) {
            handler_.close_element(tag);
            return true;
        }
        if (is_raw_text_element(tag)) {
            const std::string closing = "</" + tag;
            size_t end = pos_;
            for (;;) {
                end = in_.find("</", end);
                if (end == std::string_view::npos || lower_ascii(in_.substr(end, closing.size())) == closing) break;
                end += 2;
            }
            const size_t stop = end == std::string_view::npos ? in_.size() : end;
            if (stop > pos_) handler_.text(std::string(in_.substr(pos_, stop - pos_)));
            handler_.close_element(tag);
            const size_t gt = end == std::string_view::npos ? std::string_view::npos : in_.find('>', end);
            pos_ = gt == std::string_view::npos ? in_.size() : gt + 1;
            return true;
        }
        open_.push_back(tag);
        return true;
    }

    std::string_view in_;
    MarkupHandler& handler_;
    std::vector<std::string>* warnings_;
    size_t pos_ = 0;
    std::string pending_;
    std::vector<std::string> open_;
};

}  // namespace

std::string decode_entities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t amp = text.find('&', pos);
        if (amp == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, amp - pos));
        pos = amp;
        if (!decode_reference(text, pos, out)) {
            out += '&';
            ++pos;
        }
    }
    return out;
}

void parse_markup(std::string_view markup, MarkupHandler& handler, std::vector<std::string>* warnings) {
    Parser(markup, handler, warnings).run();
}

}  // namespace ui
