// The map redraw: county areas and state borders, or country areas, then the overlays, the header
// box and the scrollbar thumbs. Area and border items are kept between redraws of the same scope
// and boundary data; each redraw sets their coords (and changed fills) through prebuilt Tcl words.
// UI thread.
#include <cmath>

#include "maps/map_view.h"

#include "maps/canvas_tags.h"
#include "maps/colors.h"
#include "maps/draw_rules.h"

namespace maps {

namespace {

// x = sx * lon + tx, y = sy * lat + ty: both projections are affine per axis once the inset is
// chosen, so a ring is projected with two multiply-adds per position.
struct Affine {
    double sx, tx, sy, ty;
};

template <class F>
Affine affine_of(F project) {
    Point o = project(0, 0), ex = project(1, 0), ey = project(0, 1);
    return {ex.x - o.x, o.x, ey.y - o.y, o.y};
}

// Direct Tcl calls for the hot loop: every word is one Tcl_Obj, built once per redraw.
class CanvasCalls {
public:
    CanvasCalls(tk::Interp& ip, const std::string& canvas) : ip_(ip), canvas_(tk::Obj::str(canvas)) {}

    tk::Obj create(std::initializer_list<Tcl_Obj*> words) {
        objv_.assign({canvas_.get(), create_.get()});
        objv_.insert(objv_.end(), words);
        return eval();
    }
    // A list of n*2 doubles owned by the caller, rewritten in place by coords().
    static tk::Obj coords_list(uint32_t n) {
        std::vector<Tcl_Obj*> elems(2 * size_t(n));
        for (auto& e : elems) e = Tcl_NewDoubleObj(0);
        return tk::Obj(Tcl_NewListObj(Tcl_Size(elems.size()), elems.data()));
    }
    // Sets the item's coords to the projected positions, reusing `list` (unshared, its elements
    // held only by it) so no Tcl object is made per position.
    void coords(const tk::Obj& id, const tk::Obj& list, const double* xy, uint32_t n, const Affine& a) {
        Tcl_Size len = 0;
        Tcl_Obj** elems = nullptr;
        Tcl_ListObjGetElements(nullptr, list.get(), &len, &elems);
        if (size_t(len) != 2 * size_t(n)) throw tk::Error("coordinate list of the wrong length");
        for (uint32_t i = 0; i < n; ++i) {
            Tcl_SetDoubleObj(elems[2 * i], a.sx * xy[2 * i] + a.tx);
            Tcl_SetDoubleObj(elems[2 * i + 1], a.sy * xy[2 * i + 1] + a.ty);
        }
        Tcl_InvalidateStringRep(list.get());
        objv_.assign({canvas_.get(), coords_.get(), id.get(), list.get()});
        eval();
    }
    void configure(const tk::Obj& id_or_tag, const tk::Obj& option, const tk::Obj& value) {
        objv_.assign({canvas_.get(), itemconfigure_.get(), id_or_tag.get(), option.get(), value.get()});
        eval();
    }
    // The item's first coordinate pair, or false when it has none.
    bool first_point(const tk::Obj& id, double& x, double& y) {
        objv_.assign({canvas_.get(), coords_.get(), id.get()});
        tk::Obj result = eval();
        Tcl_Obj* res = result.get();
        Tcl_Obj *ox = nullptr, *oy = nullptr;
        if (Tcl_ListObjIndex(nullptr, res, 0, &ox) != TCL_OK || Tcl_ListObjIndex(nullptr, res, 1, &oy) != TCL_OK ||
            !ox || !oy)
            return false;
        return Tcl_GetDoubleFromObj(nullptr, ox, &x) == TCL_OK && Tcl_GetDoubleFromObj(nullptr, oy, &y) == TCL_OK;
    }
    // x' = kx*x + dx, y' = ky*y + dy for every item matching tag_expression, done inside Tk.
    void transform(const char* tag_expression, double kx, double ky, double dx, double dy) {
        tk::Obj expr = tk::Obj::str(tag_expression);
        double ox = 0, oy = 0;
        if ((kx != 1 || ky != 1) && one_pass_scale(kx, dx, ox) && one_pass_scale(ky, dy, oy)) {
            tk::Obj scale = tk::Obj::str("scale"), okx = tk::Obj::real(kx), oky = tk::Obj::real(ky);
            tk::Obj oox = tk::Obj::real(ox), ooy = tk::Obj::real(oy);
            objv_.assign({canvas_.get(), scale.get(), expr.get(), oox.get(), ooy.get(), okx.get(), oky.get()});
            eval();
            return;
        }
        if (kx != 1 || ky != 1) {
            tk::Obj scale = tk::Obj::str("scale"), zero = tk::Obj::real(0), okx = tk::Obj::real(kx), oky = tk::Obj::real(ky);
            objv_.assign({canvas_.get(), scale.get(), expr.get(), zero.get(), zero.get(), okx.get(), oky.get()});
            eval();
        }
        if (dx != 0 || dy != 0) {
            tk::Obj move = tk::Obj::str("move"), odx = tk::Obj::real(dx), ody = tk::Obj::real(dy);
            objv_.assign({canvas_.get(), move.get(), expr.get(), odx.get(), ody.get()});
            eval();
        }
    }
    bool exists(const tk::Obj& id) {
        objv_.assign({canvas_.get(), type_.get(), id.get()});
        tk::Obj result = eval();
        Tcl_Size len = 0;
        Tcl_GetStringFromObj(result.get(), &len);
        return len > 0;
    }
    void remove(const char* tag_expression) {
        tk::Obj expr = tk::Obj::str(tag_expression);
        objv_.assign({canvas_.get(), delete_.get(), expr.get()});
        eval();
    }

private:
    tk::Obj eval() { return ip_.invoke(objv_.data(), objv_.size()); }
    tk::Interp& ip_;
    tk::Obj canvas_;
    tk::Obj create_ = tk::Obj::str("create"), coords_ = tk::Obj::str("coords");
    tk::Obj itemconfigure_ = tk::Obj::str("itemconfigure"), type_ = tk::Obj::str("type");
    tk::Obj delete_ = tk::Obj::str("delete");
    std::vector<Tcl_Obj*> objv_;
};

// Whether the kept items still lie on the canvas (nothing else deleted them).
bool items_intact(CanvasCalls& c, const CanvasItems& items, CanvasItems::Kind kind, uint64_t gen) {
    if (items.kind != kind || items.generation != gen) return false;
    if (items.areas.empty() && items.borders.empty()) return false;
    for (const auto* v : {&items.areas, &items.borders}) {
        if (v->empty()) continue;
        if (!c.exists(v->front()) || !c.exists(v->back())) return false;
    }
    return true;
}


struct LayerItems {
    const Layer* layer;
    std::vector<tk::Obj>* ids;
    std::vector<tk::Obj>* lists;
};

bool near(double a, double b) { return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(b)); }

// Brings the kept items of `parts` (all matching tag_expression) to the projection `a`. While the
// items still lie where the previous projection put them (checked on the first and last item),
// one canvas scale/move moves them all inside Tk; otherwise every item gets its coords anew.
void place_layers(CanvasCalls& c, CanvasItems& items, const char* tag_expression,
                  std::initializer_list<LayerItems> parts, const Affine& a) {
    bool ok = items.placed;
    if (ok) {
        for (const LayerItems& p : parts) {
            if (p.ids->empty()) continue;
            for (size_t i : {size_t(0), p.ids->size() - 1}) {
                const Shape& s = p.layer->shapes[i];
                double lon = p.layer->xy[2 * size_t(s.first)], lat = p.layer->xy[2 * size_t(s.first) + 1];
                double x, y;
                if (!c.first_point((*p.ids)[i], x, y) || !near(x, items.sx * lon + items.tx) ||
                    !near(y, items.sy * lat + items.ty))
                    ok = false;
            }
        }
    }
    if (ok) {
        double kx = a.sx / items.sx, ky = a.sy / items.sy;
        c.transform(tag_expression, kx, ky, a.tx - kx * items.tx, a.ty - ky * items.ty);
    } else {
        for (const LayerItems& p : parts) {
            for (size_t i = 0; i < p.layer->shapes.size(); ++i) {
                const Shape& s = p.layer->shapes[i];
                c.coords((*p.ids)[i], (*p.lists)[i], &p.layer->xy[2 * size_t(s.first)], s.count, a);
            }
        }
    }
    items.sx = a.sx;
    items.tx = a.tx;
    items.sy = a.sy;
    items.ty = a.ty;
    items.placed = true;
}

// How one scope's areas are drawn: which items, tags, colours and line widths.
struct AreaRules {
    CanvasItems::Kind kind;
    const char* area_tag;
    const char* key_prefix;      // + the area's tag key, the second tag of each area
    const char* outline;         // area outline colour
    bool outline_follows_zoom;   // countries: the outline width follows the zoom
    const char* layers_expression;  // the kept layers, moved together
};

constexpr AreaRules kCountyRules{CanvasItems::Kind::Counties, tags::kCounty, tags::kFipsPrefix, "#9aa5aa", false,
                                 "county || state-border"};
constexpr AreaRules kWorldRules{CanvasItems::Kind::World, tags::kCountry, tags::kCountryPrefix, "#34495e", true,
                                "country"};
// Items deleted before a redraw that keeps the areas: all but the areas of both scopes.
constexpr const char* kKeepExpression = "!county && !state-border && !country";

constexpr double kCountyOutlineWidth = 0.35;

}  // namespace

View MapView::_map_view_now() {
    View v;
    v.w = std::max(100.0, double(ui_.interp.call({"winfo", "width", canvas_}).as_int()));
    v.h = std::max(100.0, double(ui_.interp.call({"winfo", "height", canvas_}).as_int()));
    v.zoom = map_zoom_;
    v.pan_x = map_pan_x_;
    v.pan_y = map_pan_y_;
    return v;
}

void MapView::draw_map() {
    if (canvas_.empty()) return;
    stale_ = false;
    _draw(scope());
}

void MapView::redraw_when_shown() {
    if (canvas_.empty()) return;
    if (_tab_hidden()) {
        stale_ = true;
        return;
    }
    draw_map();
}

bool MapView::_tab_hidden() {
    if (notebook_.empty() || page_.empty()) return false;
    return ui_.interp.str({notebook_, "select"}) != page_;
}

void MapView::_tab_changed() {
    if (stale_ && !_tab_hidden()) draw_map();
}

void MapView::draw_world_map() {
    if (canvas_.empty()) return;
    _draw(Scope::World);
}

std::vector<Overlay*> MapView::_shown_overlays(Scope s) const {
    std::vector<Overlay*> out;
    for (const Slot& slot : slots_)
        if (slot.overlay && slot.toggle->get_bool() && slot.overlay->applies_to(s)) out.push_back(slot.overlay);
    return out;
}

void MapView::_draw(Scope s) {
    tk::Interp& interp = ui_.interp;
    const bool world = s == Scope::World;
    const BoundarySet& set = world ? boundaries_.world_features() : boundaries_.features();
    const Layer& areas = world ? boundaries_.world_layer() : boundaries_.county_layer();
    const Layer* borders = world ? nullptr : &boundaries_.state_layer();
    const AreaRules& rules = world ? kWorldRules : kCountyRules;
    if (set.empty()) {
        if (!world) return;
        interp.call({canvas_, "delete", "all"});
        for (CanvasItems& items : map_items_) items.clear();
        const View v = _map_view_now();
        interp.call({canvas_, "create", "text", v.w / 2, v.h / 2, "-text", "Loading worldwide map\u2026", "-font",
                     tk::list({"Segoe UI", 16, "bold"}), "-fill", "#17324d"});
        return;
    }
    CanvasCalls c(interp, canvas_);
    const Projection proj{s, _map_view_now()};

    // The fill of every area from the worked contacts, the view, the filter and custom colours;
    // kept while none of them changed (a pan, a zoom, a resize or a hidden-tab redraw reads no
    // contact).
    FillCache& cached = fills_[world ? 1 : 0];
    const uint64_t data_gen = contacts_.refresh();
    const ColorView view_now = color_view();
    const std::string filter_now = filter_value_.get();
    std::map<std::string, std::string> custom = db_.custom_colors();
    if (!cached.valid || cached.data_gen != data_gen || cached.boundary_gen != boundaries_.generation() ||
        cached.view != view_now || cached.filter != filter_now || cached.custom != custom ||
        cached.fill.size() != set.size()) {
        AreaColors colors(view_now, filter_now, custom);
        // Each distinct (area, band, mode) once: colouring depends on which occur, not how often.
        if (world) {
            contacts_.each_country_worked([&](const std::string& country, const std::string& band, const std::string& mode) {
                colors.add_worked(country_area_key(country), band, mode);
            });
        } else {
            contacts_.each_county_worked([&](const std::string& fips, const std::string& band, const std::string& mode) {
                colors.add_worked(fips, band, mode);
            });
        }
        cached.fill.assign(set.size(), std::string());
        for (size_t i = 0; i < set.size(); ++i)
            cached.fill[i] = colors.color(world ? country_area_key(set.list[i].name) : set.list[i].key);
        cached = FillCache{true, data_gen, boundaries_.generation(), view_now, filter_now, std::move(custom),
                           std::move(cached.fill)};
    }
    const std::vector<std::string>& fill = cached.fill;
    const auto tag_key = [&](const Feature& f) -> const std::string& { return world ? f.name : f.key; };

    const Affine a = world ? affine_of([&](double lon, double lat) { return proj.world(lon, lat); })
                           : affine_of([&](double lon, double lat) { return proj.county_plain(lon, lat); });
    // The width that follows the zoom: the country outlines, or the state borders.
    const double zoom_width = world ? country_outline_width(map_zoom_) : state_border_width(map_zoom_);
    const char* zoom_width_tag = world ? tags::kCountry : tags::kStateBorder;

    // The other scope's areas stay on the canvas, hidden, for the next change of scope.
    CanvasItems& items = map_items_[world ? 1 : 0];
    CanvasItems& other = map_items_[world ? 0 : 1];
    const AreaRules& other_rules = world ? kCountyRules : kWorldRules;
    const bool other_kept = items_intact(c, other, other_rules.kind, boundaries_.generation());
    if (items_intact(c, items, rules.kind, boundaries_.generation())) {
        c.remove(kKeepExpression);
        if (!other_kept) {
            c.remove(other_rules.layers_expression);
            other.clear();
        }
    } else {
        if (other_kept) {
            c.remove(rules.layers_expression);
            c.remove(kKeepExpression);
        } else {
            interp.call({canvas_, "delete", "all"});
            other.clear();
        }
        items.clear();
        items.kind = rules.kind;
        items.generation = boundaries_.generation();
        tk::Obj placeholder = tk::list({0, 0, 0, 0, 0, 0}), polygon = tk::Obj::str("polygon");
        tk::Obj fill_opt = tk::Obj::str("-fill"), outline_opt = tk::Obj::str("-outline");
        tk::Obj outline = tk::Obj::str(rules.outline), width_opt = tk::Obj::str("-width");
        tk::Obj width = tk::Obj::real(rules.outline_follows_zoom ? zoom_width : kCountyOutlineWidth);
        tk::Obj tags_opt = tk::Obj::str("-tags"), area_tag = tk::Obj::str(rules.area_tag);
        std::vector<tk::Obj> item_tags(set.size()), colors_obj(set.size());
        items.areas.reserve(areas.shapes.size());
        for (const Shape& shape : areas.shapes) {
            tk::Obj& t = item_tags[shape.feature];
            if (!t) {
                t = tk::Obj::list(std::vector<tk::Obj>{
                    area_tag, tk::Obj::str(rules.key_prefix + tag_key(set.list[shape.feature]))});
                colors_obj[shape.feature] = tk::Obj::str(fill[shape.feature]);
            }
            items.areas.push_back(c.create({polygon.get(), placeholder.get(), fill_opt.get(),
                                                 colors_obj[shape.feature].get(), outline_opt.get(), outline.get(),
                                                 width_opt.get(), width.get(), tags_opt.get(), t.get()}));
            items.fill.push_back(fill[shape.feature]);
            items.area_coords.push_back(CanvasCalls::coords_list(shape.count));
        }
        if (borders) {
            tk::Obj line = tk::Obj::str("line"), line_placeholder = tk::list({0, 0, 0, 0});
            tk::Obj border_color = tk::Obj::str("#263238"), border_tag = tk::Obj::str(tags::kStateBorder);
            tk::Obj bw = tk::Obj::real(zoom_width);
            for (const Shape& shape : borders->shapes) {
                items.borders.push_back(c.create({line.get(), line_placeholder.get(), fill_opt.get(),
                                                       border_color.get(), width_opt.get(), bw.get(), tags_opt.get(),
                                                       border_tag.get()}));
                items.border_coords.push_back(CanvasCalls::coords_list(shape.count));
            }
        }
        items.width = zoom_width;
    }
    const tk::Obj state_opt = tk::Obj::str("-state");
    if (other_kept && !other.hidden) {
        c.configure(tk::Obj::str(other_rules.layers_expression), state_opt, tk::Obj::str("hidden"));
        other.hidden = true;
    }
    if (items.hidden) {
        c.configure(tk::Obj::str(rules.layers_expression), state_opt, tk::Obj::str(""));
        items.hidden = false;
    }

    if (borders)
        place_layers(c, items, rules.layers_expression,
                     {{&areas, &items.areas, &items.area_coords},
                      {borders, &items.borders, &items.border_coords}},
                     a);
    else
        place_layers(c, items, rules.layers_expression, {{&areas, &items.areas, &items.area_coords}}, a);
    const tk::Obj fill_opt = tk::Obj::str("-fill");
    for (size_t i = 0; i < areas.shapes.size(); ++i) {
        const Shape& shape = areas.shapes[i];
        if (items.fill[i] != fill[shape.feature]) {
            c.configure(items.areas[i], fill_opt, tk::Obj::str(fill[shape.feature]));
            items.fill[i] = fill[shape.feature];
        }
    }
    const bool has_zoom_width_items = world ? !items.areas.empty() : !items.borders.empty();
    if (items.width != zoom_width && has_zoom_width_items) {
        c.configure(tk::Obj::str(zoom_width_tag), tk::Obj::str("-width"), tk::Obj::real(zoom_width));
        items.width = zoom_width;
    }

    const OverlayFrame frame{interp, canvas_, proj};
    std::vector<Overlay*> shown = _shown_overlays(s);
    header_note_.clear();
    for (Overlay* o : shown) {
        o->draw(frame);
        header_note_ += o->header_note();
    }
    _draw_header(world);
    drawn_view_.overlays = std::move(shown);
    update_scrollbars();
}

void MapView::_draw_header(bool worldwide) {
    tk::Interp& interp = ui_.interp;
    const std::string line2 = "Mouse wheel to zoom \u2022 Right-drag or Shift-drag to pan" + header_note_;
    const tk::Obj line2_font = tk::list({"Segoe UI", 9});
    long long right = worldwide ? 365 : 325;
    if (!header_note_.empty()) {
        if (line2 != measured_line2_) {  // the same line keeps its width
            measured_width_ = interp.call({"font", "measure", line2_font, line2}).as_int();
            measured_line2_ = line2;
        }
        right = std::max(right, 10 + measured_width_ + 10);
    }
    interp.call({canvas_, "create", "rectangle", 5, 5, right, 48, "-fill", "#ffffff", "-outline",
                 "#b7c6cf", "-tags", tags::kHeader});
    std::string line1 = header_line(worldwide, std::string(color_view_text(color_view())), filter_value_.get(), map_zoom_);
    interp.call({canvas_, "create", "text", 10, 10, "-anchor", "nw", "-text", line1, "-font",
                 tk::list({"Segoe UI", 10, "bold"}), "-fill", "#17324d", "-tags", tags::kHeader});
    interp.call({canvas_, "create", "text", 10, 31, "-anchor", "nw", "-text", line2, "-font", line2_font,
                 "-fill", "#496372", "-tags", tags::kHeader});
}

}  // namespace maps
