// A generated cty.dat of one DXCC entity with many WAE-only exception entities under it, and
// the cty.csv that numbers them all as that entity: the shape of file whose load once took
// minutes. Shared by the cty tests and the country-prefix benchmark.
#pragma once

#include <string>
#include <utility>

namespace cty_gen {

// {cty.dat text, cty.csv text}: "Mainland" (primary prefix XA, DXCC 999) first, then n
// exception entities "Exc {i}" (primary prefix *XB{i}, prefix XB{i}), numbered 999 too,
// and a last DXCC entity "Other" (XZ, DXCC 998) with one exception of its own, *XY.
inline std::pair<std::string, std::string> many_exceptions(size_t n) {
    std::string dat, csv;
    dat.reserve(n * 60);
    csv.reserve(n * 60);
    dat += "Mainland:                 14:  27:  EU:   50.00:   -10.00:    -1.0:  XA:\n    XA;\n";
    csv += "XA,Mainland,999,EU,14,27,50.00,-10.00,-1.0,XA;\n";
    for (size_t i = 0; i < n; ++i) {
        const std::string p = "XB" + std::to_string(i);
        dat += "Exc " + std::to_string(i) + ": 14: 27: EU: 50.0: -10.0: -1.0: *" + p + ":\n " + p + ";\n";
        csv += "*" + p + ",Exc " + std::to_string(i) + ",999,EU,14,27,50.00,-10.00,-1.0," + p + ";\n";
    }
    dat += "Other:                    15:  28:  EU:   51.00:   -11.00:    -1.0:  XZ:\n    XZ;\n";
    csv += "XZ,Other,998,EU,15,28,51.00,-11.00,-1.0,XZ;\n";
    dat += "Other exception:          15:  28:  EU:   51.00:   -11.00:    -1.0:  *XY:\n    XY;\n";
    csv += "*XY,Other exception,998,EU,15,28,51.00,-11.00,-1.0,XY;\n";
    return {dat, csv};
}

}  // namespace cty_gen
