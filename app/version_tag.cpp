#include "app/version_tag.h"

// Placeholder until the version tag lands.
void net_version_tag(const VersionTagInput&) {}
menu_page main_online_page(OnlinePageBuilder&) { return menu_page{}; }
std::function<menu_page()> online_page_builder(OnlinePageBuilder& builder) {
    return [&builder] { return main_online_page(builder); };
}
void push_online_page(OnlinePageBuilder&) {}
void online_page_changed(OnlinePageBuilder&) {}
