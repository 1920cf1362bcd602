#include "store/settings_store.h"

#include "store/statement.h"

SettingsStore::SettingsStore(LogConnection& connection) : conn_(connection.conn()) {}

std::string SettingsStore::get_setting(const std::string& key, const std::string& fallback) {
    Statement st(conn_, "SELECT value FROM settings WHERE key=?");
    st.bind(1, key);
    if (st.step()) return st.column_text(0).value_or("");
    return fallback;
}

void SettingsStore::set_setting(const std::string& key, const std::string& value) {
    Statement st(conn_,
                 "INSERT INTO settings (key, value) VALUES (?, ?)"
                 " ON CONFLICT(key) DO UPDATE SET value=excluded.value");
    st.bind(1, key).bind(2, value).run();
}

