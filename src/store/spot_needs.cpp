/*
 * Reads the contacts that have an entity or a park into plain rows, with NULLs turned into 0,
 * empty text or false.
 */
#include "store/spot_needs.h"

#include "store/statement.h"

std::vector<NeedRow> spot_need_rows(LogConnection& log) {
    std::vector<NeedRow> out;
    Statement st(log.conn(),
                 "SELECT COALESCE(dxcc, 0), band, mode, COALESCE(their_pota_ref, ''), "
                 "COALESCE(lotw_qsl_rcvd, '') = 'Y' OR COALESCE(qsl_rcvd, '') = 'Y' FROM qsos "
                 "WHERE COALESCE(dxcc, 0) > 0 OR COALESCE(their_pota_ref, '') <> ''");
    while (st.step()) {
        NeedRow r;
        r.dxcc = static_cast<int>(st.column_int(0));
        r.band = st.column_text(1).value_or("");
        r.mode = st.column_text(2).value_or("");
        r.their_pota_ref = st.column_text(3).value_or("");
        // SQL's OR gives 1 or 0 here, since COALESCE keeps a NULL in either column out of it.
        r.confirmed = st.column_int(4) != 0;
        out.push_back(std::move(r));
    }
    return out;
}
