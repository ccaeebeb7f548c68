#include "tests/ui/demo_pages.h"

#include <vector>

#include "ui/core.h"

namespace uitest {
namespace {

struct Texts {
    const char* paused;
    const char* crumb;
    std::vector<std::pair<const char*, const char*>> rows;  // label, value (empty: none)
    const char* note;
    const char* choose;
    const char* change;
    const char* select;
    const char* back;
    const char* toast;
    const char* notice_title;
    const char* notice_text;
    const char* notice_small;
    const char* room_code;
    const char* listed;
    std::vector<const char*> steps;
    const char* status;
    const char* copy;
    const char* stop;
};

const Texts& texts(Language language) {
    static const Texts english{"PAUSED",
                               "Display  /  Picture",
                               {{"Display", "1920 x 1080"},
                                {"Sound", "80"},
                                {"Game", ""},
                                {"Online", ""},
                                {"Controls", ""},
                                {"Cheats", "Off"},
                                {"Picture shape", "16:9"},
                                {"Smooth motion", "On"},
                                {"Back", ""}},
                               "Sound and music volume. Left and Right change it; the game hears it at once.",
                               "choose",
                               "change",
                               "select",
                               "back",
                               "Settings saved",
                               "CONNECTING",
                               "Waiting for KAI to answer",
                               "Room ABC-DEF",
                               "YOUR ROOM CODE",
                               "Listed in Rooms as FRIDAY FIGHTS",
                               {"ROOM OPEN", "OPPONENT", "CONNECT", "FIGHT"},
                               "Waiting for someone to join",
                               "COPY CODE",
                               "STOP"};
    static const Texts japanese{"一時停止",
                                "画面  /  映像",
                                {{"画面", "1920 x 1080"},
                                 {"サウンド", "80"},
                                 {"ゲーム", ""},
                                 {"オンライン", ""},
                                 {"操作設定", ""},
                                 {"チート", "オフ"},
                                 {"画面比率", "16:9"},
                                 {"なめらかな動き", "オン"},
                                 {"戻る", ""}},
                                "効果音と音楽の音量です。左右キーで変更すると、すぐにゲームに反映されます。",
                                "選択",
                                "変更",
                                "決定",
                                "戻る",
                                "設定を保存しました",
                                "接続中",
                                "KAIの応答を待っています",
                                "ルーム ABC-DEF",
                                "ルームコード",
                                "ルーム一覧での名前：FRIDAY FIGHTS",
                                {"ルーム作成", "対戦相手", "接続", "対戦"},
                                "参加者を待っています",
                                "コードをコピー",
                                "中止"};
    static const Texts russian{"ПАУЗА",
                               "Экран  /  Изображение",
                               {{"Экран", "1920 x 1080"},
                                {"Звук", "80"},
                                {"Игра", ""},
                                {"Онлайн", ""},
                                {"Управление", ""},
                                {"Читы", "Выкл."},
                                {"Формат кадра", "16:9"},
                                {"Плавное движение", "Вкл."},
                                {"Назад", ""}},
                               "Громкость звуков и музыки. Влево и вправо меняют её; игра слышит изменение сразу.",
                               "выбор",
                               "изменить",
                               "выбрать",
                               "назад",
                               "Настройки сохранены",
                               "ПОДКЛЮЧЕНИЕ",
                               "Ждём ответа от KAI",
                               "Комната ABC-DEF",
                               "КОД КОМНАТЫ",
                               "В списке комнат как FRIDAY FIGHTS",
                               {"КОМНАТА", "СОПЕРНИК", "СВЯЗЬ", "БОЙ"},
                               "Ждём, пока кто-нибудь войдёт",
                               "КОПИРОВАТЬ КОД",
                               "СТОП"};
    switch (language) {
    case Language::Japanese: return japanese;
    case Language::Russian: return russian;
    case Language::English: break;
    }
    return english;
}

std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

std::string key(const std::string& name) { return "<span class=\"key\">" + escape(name) + "</span>"; }

std::string row_attributes(int index, int selected, const std::string& classes) {
    return "class=\"row" + (classes.empty() ? "" : " " + classes) + (index == selected ? " selected" : "") +
           "\" id=\"r" + std::to_string(index) + "\"";
}

}  // namespace

const char* language_code(Language language) {
    switch (language) {
    case Language::Japanese: return "ja";
    case Language::Russian: return "ru";
    case Language::English: break;
    }
    return "en";
}

void apply_language(Language language, Rml::ElementDocument* const* documents, int count) {
    if (language == Language::Japanese)
        Rml::SetFontFallbackOrder({"Noto Sans JP", "Noto Sans SC", "Noto Sans TC", "Noto Sans KR", "Noto Sans Cyr"});
    else
        Rml::SetFontFallbackOrder({"Noto Sans Cyr", "Noto Sans JP", "Noto Sans KR", "Noto Sans SC", "Noto Sans TC"});
    const std::string body_class =
        std::string(language == Language::Japanese ? "cjk " : "") + "lang-" + language_code(language);
    for (int i = 0; i < count; ++i)
        if (documents[i]) documents[i]->SetClassNames(body_class);
    Rml::ReleaseFontResources();
}

void fill_menu(Rml::ElementDocument& menu, Language language, int rows, int selected) {
    const Texts& t = texts(language);
    if (Rml::Element* e = menu.GetElementById("title")) e->SetInnerRML(escape(t.paused));
    if (Rml::Element* e = menu.GetElementById("crumb")) e->SetInnerRML(escape(t.crumb));
    std::string markup;
    for (int i = 0; i < rows; ++i) {
        const auto& [label, value] = t.rows[i % t.rows.size()];
        markup += "<div " + row_attributes(i, selected, i == 2 ? "heading" : "") + "><span class=\"label\">" +
                  escape(label) + "</span>";
        if (*value) {
            markup += "<span class=\"value\">";
            if (i == 1 || i == 5) markup += "<span class=\"arrow back\">&lt;&nbsp;&nbsp;</span>";
            markup += escape(value);
            if (i == 1 || i == 5) markup += "<span class=\"arrow\">&nbsp;&nbsp;&gt;</span>";
            markup += "</span>";
        }
        markup += "</div>";
        if (i == 3)
            markup += "<div class=\"row info good\"><span class=\"label\">" + escape(t.listed) + "</span></div>";
    }
    if (Rml::Element* e = menu.GetElementById("rows")) e->SetInnerRML(markup);
    if (Rml::Element* e = menu.GetElementById("note")) e->SetInnerRML(escape(t.note));
    if (Rml::Element* e = menu.GetElementById("hint"))
        e->SetInnerRML(key("↑↓") + " " + escape(t.choose) + " &nbsp;&nbsp;" + key("←→") + " " + escape(t.change) +
                       " &nbsp;&nbsp;" + key("Enter") + " / " + key("A") + " " + escape(t.select) + " &nbsp;&nbsp;" +
                       key("Esc") + " / " + key("B") + " " + escape(t.back));
}

void fill_overlay(Rml::ElementDocument& overlay, Language language) {
    const Texts& t = texts(language);
    if (Rml::Element* e = overlay.GetElementById("toast")) e->SetInnerRML("<span>" + escape(t.toast) + "</span>");
    if (Rml::Element* e = overlay.GetElementById("notice")) {
        e->SetInnerRML("<div class=\"card\"><div class=\"spin\"></div><div class=\"title\">" + escape(t.notice_title) +
                       "</div><div class=\"sub\">" + escape(t.notice_text) + "</div><div class=\"small\">" +
                       escape(t.notice_small) + "</div></div>");
        e->SetProperty("visibility", "visible");
    }
    if (Rml::Element* e = overlay.GetElementById("net"))
        e->SetInnerRML("<span class=\"dot\"></span>" + escape("KAI  48 ms"));
    if (Rml::Element* e = overlay.GetElementById("fps")) e->SetInnerRML("60 FPS");
}

std::string room_code_screen(Language language, int selected) {
    const Texts& t = texts(language);
    std::string m = "<div class=\"scr\"><div class=\"col\"><div class=\"title\">" + escape(t.room_code) +
                    "</div><div class=\"sub\"><img class=\"flag\" sprite=\"flag-jp\"/>" + escape(t.listed) + "</div>";
    m += "<div style=\"margin-top: 28dp\"><div class=\"codes\">";
    const char* letters = "ABCDEF";
    for (int i = 0; i < 6; ++i) {
        if (i == 3) m += "<div class=\"dash y\"></div>";
        m += std::string("<div class=\"box big\">") + letters[i] + "</div>";
    }
    m += "</div></div><div class=\"stepsat\"><div class=\"steps\">";
    const char* states[] = {" done", " now", "", ""};
    for (size_t i = 0; i < t.steps.size(); ++i) {
        m += std::string("<div class=\"st") + states[i] + "\"><div class=\"dot\">";
        if (i == 0) m += "<img src=\"check.bmp\"/>";
        if (i == 1) m += "<div class=\"pip\"></div>";
        m += "</div><div class=\"lbl\">" + escape(t.steps[i]) + "</div></div>";
        if (i + 1 < t.steps.size()) m += std::string("<div class=\"ln") + (i == 0 ? " done" : "") + "\"></div>";
    }
    m += "</div></div><div class=\"status\">" + escape(t.status) + "</div>";
    m += "<div class=\"btns\"><div " + row_attributes(0, selected, "btn") + ">" + escape(t.copy) + "</div><div " +
         row_attributes(1, selected, "btn") + ">" + escape(t.stop) + "</div></div></div>";
    m += "<div class=\"foot\"><div class=\"hint\"><div class=\"key\">Enter</div><div>" + escape(t.select) +
         "</div></div><div class=\"hint\"><div class=\"key\">Esc</div><div>" + escape(t.back) +
         "</div></div></div></div>";
    return m;
}

}  // namespace uitest
