// The window and every feature component, for tests and benchmarks that drive them directly.
#pragma once

#include "app/about_tab.h"
#include "app/logbook_app.h"
#include "app/status_bar.h"
#include "bandplan/band_plan_tab.h"
#include "log/log_list_model.h"
#include "log/log_list_view.h"
#include "log/log_tab.h"
#include "maps/boundary_sets.h"
#include "maps/day_night.h"
#include "maps/dx_plot.h"
#include "maps/map_view.h"
#include "parks/park_directory.h"
#include "propagation/panel.h"
#include "propagation/propagation_feed.h"
#include "qsl/qsl_maker.h"
