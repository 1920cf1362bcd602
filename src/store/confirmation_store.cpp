/*
 * Keeps sent and received state per contact in columns of the qsos table, with one small mapping
 * turning a service into column names that are spliced into the SQL, while ids and dates are bound
 * as parameters. A sent flag of 'Y' means done and anything else means still to send, so marking,
 * editing and listing work together through that one value. Report matching starts from the
 * candidate list, and the resulting updates come back through a temporary table into a single
 * UPDATE. The store borrows the connection's handle, so the connection must outlive it.
 */
#include "store/confirmation_store.h"

#include "store/statement.h"

namespace {

// Column names of each service's sent flag and date, received flag and date.
struct ServiceColumns {
    // The received pair is null for a service without such columns, so test it before building SQL
    // from it.
    const char *sent, *sent_date, *rcvd, *rcvd_date;
};

ServiceColumns columns_of(QslService s) {
    switch (s) {
        case QslService::lotw: return {"lotw_qsl_sent", "lotw_qslsdate", "lotw_qsl_rcvd", "lotw_qslrdate"};
        case QslService::eqsl: return {"eqsl_qsl_sent", "eqsl_qslsdate", "eqsl_qsl_rcvd", "eqsl_qslrdate"};
        case QslService::qrz: break;
    }
    // QRZ leaves the switch and lands here.
    return {"qrzcom_qso_upload_status", "qrzcom_qso_upload_date", nullptr, nullptr};
}

}  // namespace

void add_confirmation_columns(sqlite3* db) {
    for (const char* col : {"lotw_qsl_sent", "lotw_qslsdate", "lotw_qsl_rcvd", "lotw_qslrdate", "eqsl_qsl_sent",
                            "eqsl_qslsdate", "eqsl_qsl_rcvd", "eqsl_qslrdate", "qsl_sent", "qsl_rcvd",
                            "qrzcom_qso_upload_status", "qrzcom_qso_upload_date", "qrzcom_logid"}) {
        // The empty-string default matters to the queries: a NULL flag would make "<> 'Y'" NULL,
        // and contacts logged before the migration would drop out of the unsent lists. A column
        // that already exists makes ALTER TABLE fail, so this runs once per database.
        std::string sql = std::string("ALTER TABLE qsos ADD COLUMN ") + col + " TEXT NOT NULL DEFAULT ''";
        exec(db, sql.c_str());
    }
}

ConfirmationStore::ConfirmationStore(LogConnection& connection) : conn_(connection.conn()) {}

std::vector<Row> ConfirmationStore::unsent(QslService service) {
    // "Not Y" takes in the empty flag as well as the 'Q' and 'M' that mark_edited() writes.
    const std::string sql = std::string("SELECT * FROM qsos WHERE ") + columns_of(service).sent +
                            " <> 'Y' ORDER BY qso_utc, id";
    Statement st(conn_, sql);
    return collect(st);
}

std::vector<Row> ConfirmationStore::unsent_after(QslService service, long long after_id) {
    const std::string sql = std::string("SELECT * FROM qsos WHERE ") + columns_of(service).sent +
                            " <> 'Y' AND id > ? ORDER BY qso_utc, id";
    Statement st(conn_, sql);
    st.bind(1, after_id);
    return collect(st);
}

long long ConfirmationStore::max_id() {
    // MAX over an empty table is NULL; COALESCE turns it into 0, which unsent_after() can take as
    // a starting point.
    Statement st(conn_, "SELECT COALESCE(MAX(id), 0) FROM qsos");
    return st.step() ? st.column_int(0) : 0;
}

std::vector<Row> ConfirmationStore::row_of(long long id) {
    Statement st(conn_, "SELECT * FROM qsos WHERE id=?");
    st.bind(1, id);
    return collect(st);
}

void ConfirmationStore::mark_sent(QslService service, const std::vector<long long>& ids, const std::string& date) {
    const auto c = columns_of(service);
    const std::string sql = std::string("UPDATE qsos SET ") + c.sent + "='Y', " + c.sent_date + "=? WHERE id=?";
    Transaction tx(conn_);
    Statement st(conn_, sql);
    for (long long id : ids) {
        st.bind(1, date).bind(2, id).run();
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // reset must come before the next id.
        st.reset();
    }
    tx.commit();
}

void ConfirmationStore::mark_qrz_uploaded(long long id, const std::string& date, const std::string& log_id) {
    Statement st(conn_,
                 "UPDATE qsos SET qrzcom_qso_upload_status='Y', qrzcom_qso_upload_date=?, qrzcom_logid=? WHERE id=?");
    st.bind(1, date).bind(2, log_id).bind(3, id).run();
}

// Only a 'Y' changes, which puts the contact back into unsent() for that service; a service that
// never had it keeps its value. For example, LoTW 'Y' with eQSL empty becomes 'Q' and empty. Sent
// dates and received flags stay as they are.
void ConfirmationStore::mark_edited(long long id) {
    Statement st(conn_,
                 "UPDATE qsos SET"
                 " lotw_qsl_sent=CASE WHEN lotw_qsl_sent='Y' THEN 'Q' ELSE lotw_qsl_sent END,"
                 " eqsl_qsl_sent=CASE WHEN eqsl_qsl_sent='Y' THEN 'Q' ELSE eqsl_qsl_sent END,"
                 " qrzcom_qso_upload_status=CASE WHEN qrzcom_qso_upload_status='Y' THEN 'M'"
                 " ELSE qrzcom_qso_upload_status END"
                 " WHERE id=? AND (lotw_qsl_sent='Y' OR eqsl_qsl_sent='Y' OR qrzcom_qso_upload_status='Y')");
    st.bind(1, id).run();
}

std::vector<ConfirmationCandidate> ConfirmationStore::candidates() {
    Statement st(conn_, "SELECT id, callsign, band, mode, qso_utc FROM qsos ORDER BY id");
    std::vector<ConfirmationCandidate> out;
    while (st.step()) {
        ConfirmationCandidate c;
        c.id = st.column_int(0);
        c.callsign = column_view(st.raw(), 1);
        c.band = column_view(st.raw(), 2);
        c.mode = column_view(st.raw(), 3);
        c.qso_utc = column_view(st.raw(), 4);
        out.push_back(std::move(c));
    }
    return out;
}

size_t ConfirmationStore::apply(QslService service, const std::vector<ConfirmationUpdate>& updates) {
    const auto c = columns_of(service);
    // Without a received column there is nothing to write, and the null name must not reach the
    // SQL below.
    if (!c.rcvd || updates.empty()) return 0;
    // The confirmations go into a temporary table first and reach the contacts in one UPDATE:
    // far quicker on a large report than one UPDATE per contact. Only contacts the service had
    // not confirmed yet are written (a confirmation keeps its first date); empty fields of the
    // contact take the confirmation's values, what it has stays.
    Transaction tx(conn_);
    exec(conn_, "CREATE TEMP TABLE IF NOT EXISTS confirmed_now (id INTEGER PRIMARY KEY, rdate TEXT, grid TEXT,"
                " state TEXT, county TEXT, cqz INTEGER, ituz INTEGER)");
    // The temporary table lives as long as the connection, so it may already exist from an earlier
    // call and has to start empty.
    exec(conn_, "DELETE FROM confirmed_now");
    {
        // With id as primary key, OR IGNORE keeps the first update for a contact: two for id 7
        // dated 20260102 and 20260105 store 20260102.
        Statement put(conn_, "INSERT OR IGNORE INTO confirmed_now VALUES (?,?,?,?,?,?,?)");
        for (const auto& u : updates) {
            put.bind(1, u.id).bind(2, u.received_date).bind(3, u.grid).bind(4, u.state).bind(5, u.county);
            put.bind(6, static_cast<long long>(u.cq_zone)).bind(7, static_cast<long long>(u.itu_zone)).run();
            put.reset();
        }
    }
    // A field no confirmation carries is left out of the SET list, so its index is not touched.
    bool has[5] = {};
    for (const auto& u : updates) {
        has[0] |= !u.grid.empty();
        has[1] |= !u.state.empty();
        has[2] |= !u.county.empty();
        has[3] |= u.cq_zone > 0;
        has[4] |= u.itu_zone > 0;
    }
    std::string sql = std::string("UPDATE qsos SET ") + c.rcvd + "='Y', " + c.rcvd_date + "=n.rdate";
    if (has[0]) sql += ", grid=CASE WHEN COALESCE(qsos.grid,'')='' THEN n.grid ELSE qsos.grid END";
    if (has[1]) sql += ", state=CASE WHEN COALESCE(qsos.state,'')='' THEN n.state ELSE qsos.state END";
    if (has[2]) sql += ", county=CASE WHEN COALESCE(qsos.county,'')='' THEN n.county ELSE qsos.county END";
    // One update with a zone brings this column in for all matched rows, so the n.cqz>0 test keeps
    // an update without a zone from writing 0.
    if (has[3]) sql += ", cq_zone=CASE WHEN COALESCE(qsos.cq_zone,0)=0 AND n.cqz>0 THEN n.cqz ELSE qsos.cq_zone END";
    if (has[4])
        sql += ", itu_zone=CASE WHEN COALESCE(qsos.itu_zone,0)=0 AND n.ituz>0 THEN n.ituz ELSE qsos.itu_zone END";
    // Skipping rows already at 'Y' protects their first date and also makes the change count mean
    // newly confirmed: five matched contacts, two already confirmed, give 3.
    sql += std::string(" FROM confirmed_now AS n WHERE qsos.id=n.id AND qsos.") + c.rcvd + "<>'Y'";
    Statement st(conn_, sql);
    st.run();
    // Read before the DELETE below, which would replace the count with its own.
    const size_t fresh = static_cast<size_t>(sqlite3_changes(conn_));
    exec(conn_, "DELETE FROM confirmed_now");
    tx.commit();
    return fresh;
}

ConfirmationState ConfirmationStore::state(long long id) {
    Statement st(conn_,
                 "SELECT lotw_qsl_sent, lotw_qslsdate, lotw_qsl_rcvd, lotw_qslrdate, eqsl_qsl_sent, eqsl_qslsdate,"
                 " eqsl_qsl_rcvd, eqsl_qslrdate, qsl_sent, qsl_rcvd, qrzcom_qso_upload_status,"
                 " qrzcom_qso_upload_date, qrzcom_logid FROM qsos WHERE id=?");
    st.bind(1, id);
    ConfirmationState s;
    if (!st.step()) return s;
    // The order must follow the SELECT list exactly, since the loop pairs them by index.
    std::string* out[] = {&s.lotw_sent, &s.lotw_sent_date, &s.lotw_rcvd,  &s.lotw_rcvd_date, &s.eqsl_sent,
                          &s.eqsl_sent_date, &s.eqsl_rcvd, &s.eqsl_rcvd_date, &s.card_sent, &s.card_rcvd,
                          &s.qrz_status, &s.qrz_date, &s.qrz_logid};
    for (int i = 0; i < 13; ++i) *out[i] = column_view(st.raw(), i);
    return s;
}

// Both flags are overwritten, so a caller changing one must pass the current value of the other.
void ConfirmationStore::set_cards(long long id, bool sent, bool received) {
    Statement st(conn_, "UPDATE qsos SET qsl_sent=?, qsl_rcvd=? WHERE id=?");
    st.bind(1, sent ? "Y" : "").bind(2, received ? "Y" : "").bind(3, id).run();
}
