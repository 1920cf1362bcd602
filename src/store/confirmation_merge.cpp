// The import's merge of confirmation fields into contacts it already holds (a QSL service's
// report imported as a file): reading the contacts of a callsign and writing the fields.
#include "store/contact_import.h"

#include <sqlite3.h>

#include "store/statement.h"

std::vector<ContactImportWriter::LoggedKey> ContactImportWriter::logged_with_call(const std::string& callsign) {
    Statement st(conn_, "SELECT id, callsign, band, mode, qso_utc FROM qsos WHERE UPPER(callsign)=UPPER(TRIM(?))");
    st.bind(1, callsign);
    std::vector<LoggedKey> out;
    while (st.step()) {
        LoggedKey k;
        k.id = st.column_int(0);
        k.callsign = column_view(st.raw(), 1);
        k.band = column_view(st.raw(), 2);
        k.mode = column_view(st.raw(), 3);
        k.qso_utc = column_view(st.raw(), 4);
        out.push_back(std::move(k));
    }
    return out;
}

void ContactImportWriter::merge_confirmations(long long id, const Contact& c) {
    // (column, value, is a flag): flags take "Y" over anything, other values fill an empty column.
    const std::tuple<const char*, const std::string*, bool> fields[] = {
        {"lotw_qsl_sent", &c.lotw_qsl_sent, true},   {"lotw_qslsdate", &c.lotw_qslsdate, false},
        {"lotw_qsl_rcvd", &c.lotw_qsl_rcvd, true},   {"lotw_qslrdate", &c.lotw_qslrdate, false},
        {"eqsl_qsl_sent", &c.eqsl_qsl_sent, true},   {"eqsl_qslsdate", &c.eqsl_qslsdate, false},
        {"eqsl_qsl_rcvd", &c.eqsl_qsl_rcvd, true},   {"eqsl_qslrdate", &c.eqsl_qslrdate, false},
        {"qsl_sent", &c.qsl_sent, true},             {"qsl_rcvd", &c.qsl_rcvd, true},
        {"qrzcom_qso_upload_status", &c.qrzcom_qso_upload_status, true},
        {"qrzcom_qso_upload_date", &c.qrzcom_qso_upload_date, false},
    };
    std::string sql = "UPDATE qsos SET ";
    bool first = true;
    for (const auto& [col, value, flag] : fields) {
        if (!first) sql += ", ";
        first = false;
        const std::string name = col;
        sql += name + "=CASE WHEN ?<>'' AND " + (flag ? name + "<>'Y'" : name + "=''") + " THEN ? ELSE " + name + " END";
    }
    sql += " WHERE id=?";
    Statement st(conn_, sql);
    int i = 1;
    for (const auto& [col, value, flag] : fields) {
        st.bind(i++, *value);
        st.bind(i++, *value);
    }
    st.bind(i, id).run();
}
