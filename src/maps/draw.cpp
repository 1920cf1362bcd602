// The map redraw: county areas and state borders, or country areas, then the overlays, the header
// box and the scrollbar thumbs. Area and border items are kept between redraws of the same scope
// and boundary data; each redraw sets their coords (and changed fills) through prebuilt Tcl words.
// UI thread.
#include <charconv>

#include "maps/colors.h"
#include "app/logbook_app.h"

namespace {

// x = sx * lon + tx, y = sy * lat + ty: both projections are affine per axis once the inset is
// chosen, so a ring is projected with two multiply-adds per position.
struct Affine {
    double sx, tx, sy, ty;
};

template <class F>
Affine affine_of(F project) {
    maps::Point o = project(0, 0), ex = project(1, 0), ey = project(0, 1);
    return {ex.x - o.x, o.x, ey.y - o.y, o.y};
}

// Direct Tcl calls for the hot loop: every word is one Tcl_Obj, built once per redraw.
class CanvasCalls {
public:
    CanvasCalls(tk::Interp& ip, const std::string& canvas) : ip_(ip.raw()), canvas_(tk::Obj::str(canvas)) {}

    tk::Obj create(std::initializer_list<Tcl_Obj*> words) {
        objv_.assign({canvas_.get(), create_.get()});
        objv_.insert(objv_.end(), words);
        eval();
        return tk::Obj(Tcl_GetObjResult(ip_));
    }
    void coords(const tk::Obj& id, const double* xy, uint32_t n, const Affine& a) {
        buf_.resize(2 * size_t(n));
        for (uint32_t i = 0; i < n; ++i) {
            buf_[2 * i] = Tcl_NewDoubleObj(a.sx * xy[2 * i] + a.tx);
            buf_[2 * i + 1] = Tcl_NewDoubleObj(a.sy * xy[2 * i + 1] + a.ty);
        }
        tk::Obj list(Tcl_NewListObj(Tcl_Size(buf_.size()), buf_.data()));
        objv_.assign({canvas_.get(), coords_.get(), id.get(), list.get()});
        eval();
    }
    void configure(const tk::Obj& id_or_tag, const tk::Obj& option, const tk::Obj& value) {
        objv_.assign({canvas_.get(), itemconfigure_.get(), id_or_tag.get(), option.get(), value.get()});
        eval();
    }
    bool exists(const tk::Obj& id) {
        objv_.assign({canvas_.get(), type_.get(), id.get()});
        eval();
        Tcl_Size len = 0;
        Tcl_GetStringFromObj(Tcl_GetObjResult(ip_), &len);
        return len > 0;
    }
    void remove(const char* tag_expression) {
        tk::Obj expr = tk::Obj::str(tag_expression);
        objv_.assign({canvas_.get(), delete_.get(), expr.get()});
        eval();
    }

private:
    void eval() {
        if (Tcl_EvalObjv(ip_, Tcl_Size(objv_.size()), objv_.data(), TCL_EVAL_GLOBAL) != TCL_OK)
            throw tk::Error(Tcl_GetStringResult(ip_));
    }
    Tcl_Interp* ip_;
    tk::Obj canvas_;
    tk::Obj create_ = tk::Obj::str("create"), coords_ = tk::Obj::str("coords");
    tk::Obj itemconfigure_ = tk::Obj::str("itemconfigure"), type_ = tk::Obj::str("type");
    tk::Obj delete_ = tk::Obj::str("delete");
    std::vector<Tcl_Obj*> objv_;
    std::vector<Tcl_Obj*> buf_;
};

// Whether the kept items still lie on the canvas (nothing else deleted them).
bool items_intact(CanvasCalls& c, const maps::CanvasItems& items, maps::CanvasItems::Kind kind, uint64_t gen) {
    if (items.kind != kind || items.generation != gen) return false;
    if (items.areas.empty() && items.borders.empty()) return false;
    for (const auto* v : {&items.areas, &items.borders}) {
        if (v->empty()) continue;
        if (!c.exists(v->front()) || !c.exists(v->back())) return false;
    }
    return true;
}

std::string zoom_text(double zoom) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, zoom, std::chars_format::fixed, 1);
    return std::string(buf, r.ptr);
}

}  // namespace

maps::View LogbookApp::_map_view_now() {
    maps::View v;
    v.w = std::max(100.0, double(interp.call({"winfo", "width", canvas}).as_int()));
    v.h = std::max(100.0, double(interp.call({"winfo", "height", canvas}).as_int()));
    v.pad = 18;
    v.zoom = map_zoom;
    v.pan_x = map_pan_x;
    v.pan_y = map_pan_y;
    return v;
}

void LogbookApp::draw_map() {
    if (canvas.empty()) return;
    if (map_scope.get() == "Worldwide") {
        draw_world_map();
        return;
    }
    if (features.empty()) return;
    using Kind = maps::CanvasItems::Kind;
    CanvasCalls c(interp, canvas);
    maps::Projection proj{maps::Scope::Counties, _map_view_now()};
    const double w = proj.view.w, h = proj.view.h;

    maps::AreaColors colors(map_view.get(), filter_value.get(), db->custom_colors());
    for (const Row& r : db->worked()) colors.add_worked(r.str("fips"), r.str("band"), r.str("mode"));
    std::vector<std::string> fill(features.size());
    for (size_t i = 0; i < features.size(); ++i) fill[i] = colors.color(features.list[i].key);

    const Affine a = affine_of([&](double lon, double lat) { return proj.county_plain(lon, lat); });
    const double border_width = std::min(4.0, std::max(1.8, 1.4 + map_zoom * 0.35));

    if (items_intact(c, map_items, Kind::Counties, boundary_generation)) {
        c.remove("!county && !state-border");
    } else {
        interp.call({canvas, "delete", "all"});
        map_items.clear();
        map_items.kind = Kind::Counties;
        map_items.generation = boundary_generation;
        tk::Obj placeholder = tk::list({0, 0, 0, 0, 0, 0}), polygon = tk::Obj::str("polygon");
        tk::Obj fill_opt = tk::Obj::str("-fill"), outline_opt = tk::Obj::str("-outline");
        tk::Obj outline = tk::Obj::str("#9aa5aa"), width_opt = tk::Obj::str("-width"), width = tk::Obj::real(0.35);
        tk::Obj tags_opt = tk::Obj::str("-tags"), county_tag = tk::Obj::str("county");
        std::vector<tk::Obj> tags(features.size()), colors_obj(features.size());
        map_items.areas.reserve(county_layer.shapes.size());
        for (const maps::Shape& s : county_layer.shapes) {
            tk::Obj& t = tags[s.feature];
            if (!t) {
                t = tk::Obj::list(std::vector<tk::Obj>{county_tag, tk::Obj::str("fips:" + features.list[s.feature].key)});
                colors_obj[s.feature] = tk::Obj::str(fill[s.feature]);
            }
            map_items.areas.push_back(c.create({polygon.get(), placeholder.get(), fill_opt.get(),
                                                colors_obj[s.feature].get(), outline_opt.get(), outline.get(),
                                                width_opt.get(), width.get(), tags_opt.get(), t.get()}));
            map_items.fill.push_back(fill[s.feature]);
        }
        tk::Obj line = tk::Obj::str("line"), line_placeholder = tk::list({0, 0, 0, 0});
        tk::Obj border_color = tk::Obj::str("#263238"), border_tag = tk::Obj::str("state-border");
        tk::Obj bw = tk::Obj::real(border_width);
        for (size_t i = 0; i < state_layer.shapes.size(); ++i) {
            map_items.borders.push_back(c.create({line.get(), line_placeholder.get(), fill_opt.get(),
                                                  border_color.get(), width_opt.get(), bw.get(), tags_opt.get(),
                                                  border_tag.get()}));
        }
        map_items.width = border_width;
    }

    const tk::Obj fill_opt = tk::Obj::str("-fill");
    for (size_t i = 0; i < county_layer.shapes.size(); ++i) {
        const maps::Shape& s = county_layer.shapes[i];
        c.coords(map_items.areas[i], &county_layer.xy[2 * size_t(s.first)], s.count, a);
        if (map_items.fill[i] != fill[s.feature]) {
            c.configure(map_items.areas[i], fill_opt, tk::Obj::str(fill[s.feature]));
            map_items.fill[i] = fill[s.feature];
        }
    }
    for (size_t i = 0; i < state_layer.shapes.size(); ++i) {
        const maps::Shape& s = state_layer.shapes[i];
        c.coords(map_items.borders[i], &state_layer.xy[2 * size_t(s.first)], s.count, a);
    }
    if (map_items.width != border_width && !map_items.borders.empty()) {
        c.configure(tk::Obj::str("state-border"), tk::Obj::str("-width"), tk::Obj::real(border_width));
        map_items.width = border_width;
    }

    if (show_dx.get_bool()) _draw_dx_points(proj, false);
    if (show_propagation.get_bool()) _draw_propagation_panel(w, h);
    _draw_header(false, w, h);
    update_scrollbars();
}

void LogbookApp::draw_world_map() {
    using Kind = maps::CanvasItems::Kind;
    CanvasCalls c(interp, canvas);
    maps::Projection proj{maps::Scope::World, _map_view_now()};
    const double w = proj.view.w, h = proj.view.h;
    if (world_features.empty()) {
        interp.call({canvas, "delete", "all"});
        map_items.clear();
        interp.call({canvas, "create", "text", w / 2, h / 2, "-text", "Loading worldwide map\u2026", "-font",
                     tk::list({"Segoe UI", 16, "bold"}), "-fill", "#17324d"});
        return;
    }

    maps::AreaColors colors(map_view.get(), filter_value.get(), db->custom_colors());
    for (const Row& r : db->countries_worked())
        colors.add_worked(maps::country_area_key(r.str("country")), r.str("band"), r.str("mode"));
    std::vector<std::string> fill(world_features.size());
    for (size_t i = 0; i < world_features.size(); ++i)
        fill[i] = colors.color(maps::country_area_key(world_features.list[i].name));

    const Affine a = affine_of([&](double lon, double lat) { return proj.world(lon, lat); });
    const double outline_width = std::max(0.5, std::min(2.0, map_zoom * 0.45));

    if (items_intact(c, map_items, Kind::World, boundary_generation)) {
        c.remove("!country");
    } else {
        interp.call({canvas, "delete", "all"});
        map_items.clear();
        map_items.kind = Kind::World;
        map_items.generation = boundary_generation;
        tk::Obj placeholder = tk::list({0, 0, 0, 0, 0, 0}), polygon = tk::Obj::str("polygon");
        tk::Obj fill_opt = tk::Obj::str("-fill"), outline_opt = tk::Obj::str("-outline");
        tk::Obj outline = tk::Obj::str("#34495e"), width_opt = tk::Obj::str("-width");
        tk::Obj width = tk::Obj::real(outline_width);
        tk::Obj tags_opt = tk::Obj::str("-tags"), country_tag = tk::Obj::str("country");
        std::vector<tk::Obj> tags(world_features.size()), colors_obj(world_features.size());
        map_items.areas.reserve(world_layer.shapes.size());
        for (const maps::Shape& s : world_layer.shapes) {
            tk::Obj& t = tags[s.feature];
            if (!t) {
                t = tk::Obj::list(
                    std::vector<tk::Obj>{country_tag, tk::Obj::str("country:" + world_features.list[s.feature].name)});
                colors_obj[s.feature] = tk::Obj::str(fill[s.feature]);
            }
            map_items.areas.push_back(c.create({polygon.get(), placeholder.get(), fill_opt.get(),
                                                colors_obj[s.feature].get(), outline_opt.get(), outline.get(),
                                                width_opt.get(), width.get(), tags_opt.get(), t.get()}));
            map_items.fill.push_back(fill[s.feature]);
        }
        map_items.width = outline_width;
    }

    const tk::Obj fill_opt = tk::Obj::str("-fill");
    for (size_t i = 0; i < world_layer.shapes.size(); ++i) {
        const maps::Shape& s = world_layer.shapes[i];
        c.coords(map_items.areas[i], &world_layer.xy[2 * size_t(s.first)], s.count, a);
        if (map_items.fill[i] != fill[s.feature]) {
            c.configure(map_items.areas[i], fill_opt, tk::Obj::str(fill[s.feature]));
            map_items.fill[i] = fill[s.feature];
        }
    }
    if (map_items.width != outline_width && !map_items.areas.empty()) {
        c.configure(tk::Obj::str("country"), tk::Obj::str("-width"), tk::Obj::real(outline_width));
        map_items.width = outline_width;
    }

    if (show_day_night.get_bool()) _draw_day_night(proj);
    if (show_dx.get_bool()) _draw_dx_points(proj, true);
    if (show_propagation.get_bool()) _draw_propagation_panel(w, h);
    _draw_header(true, w, h);
    update_scrollbars();
}

void LogbookApp::_draw_header(bool worldwide, double, double) {
    interp.call({canvas, "create", "rectangle", 5, 5, worldwide ? 365 : 325, 48, "-fill", "#ffffff", "-outline",
                 "#b7c6cf"});
    std::string line1 = std::string(worldwide ? "Worldwide \u2022 " : "View: ") + map_view.get() + "  " +
                        filter_value.get() + "  \u2022  Zoom " + zoom_text(map_zoom) + "\u00d7";
    interp.call({canvas, "create", "text", 10, 10, "-anchor", "nw", "-text", line1, "-font",
                 tk::list({"Segoe UI", 10, "bold"}), "-fill", "#17324d"});
    interp.call({canvas, "create", "text", 10, 31, "-anchor", "nw", "-text",
                 "Mouse wheel to zoom \u2022 Right-drag or Shift-drag to pan", "-font", tk::list({"Segoe UI", 9}),
                 "-fill", "#496372"});
}
