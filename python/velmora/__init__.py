"""Velmora: isotropic ESR spectra of radicals, from Python.

The functions run the same C++ engine as the desktop program and velmora-calc, in this process:
``simulate`` returns exactly the values velmora-calc writes (before the file's rounding to its
decimals). Fields are in gauss, relative to the centre of the spectrum; calculated intensities
are normalised so that the largest value is 100.

    >>> import velmora
    >>> field, intensity = velmora.simulate([("14N", 2, 1, 15.3, 100)], sigma=0.5)

Errors raise ValueError (bad input: the program's own message) or OSError (a file that cannot
be read). Nothing is printed; lines lost because their peak position was not found give a
LinesLostWarning.
"""

import numbers
import os
import re
import stat
import tempfile
import warnings

import numpy as np

from . import _velmora

__all__ = ["simulate", "sticks", "fit", "read_spectrum", "normalise", "FitResult", "LinesLostWarning", "HEADINGS"]

#: The heading row of a coupling table, as saved files hold it.
HEADINGS = ("Row", "Nucleus", "Nuclear Spin x 2", "No. of Coupled Nuclei", "Coupling Const (G)",
            "Abundance (%)")


class LinesLostWarning(UserWarning):
    """Some lines were left out because their peak position was not found on the field lattice
    (a coupling far below the lattice step of 0.005 G, or a too small X-axis scale)."""


def _cell_text(value, where):
    if isinstance(value, bool) or value is None:
        raise ValueError(f"{where} must be a text or a number, not {value!r}")
    if isinstance(value, str):
        text = value
    elif isinstance(value, numbers.Integral):
        text = str(int(value))
    elif isinstance(value, numbers.Real):
        # The shortest text that reads back as the same number, as a user would type it.
        text = repr(float(value))
    else:
        raise ValueError(f"{where} must be a text or a number, not {type(value).__name__}")
    if any(c in text for c in "\t\r\n"):
        raise ValueError(f"{where} must not hold a tab or a line break")
    return text


def _table_text(rows):
    """The coupling table as velmora-calc reads it: the heading row, then one line per row."""
    lines = ["\t".join(HEADINGS)]
    rows = list(rows)
    if rows and len(rows[0]) == 6 and tuple(str(c) for c in rows[0]) == HEADINGS:
        rows = rows[1:]
    if not rows:
        raise ValueError("the table has no row")
    for number, row in enumerate(rows, start=1):
        if isinstance(row, (str, bytes)) or not hasattr(row, "__len__"):
            raise ValueError(f"row {number} must be a sequence of 5 or 6 cells")
        if len(row) == 5:
            cells = [str(number)] + [_cell_text(v, f"row {number}, cell {k + 2}") for k, v in enumerate(row)]
        elif len(row) == 6:
            cells = [_cell_text(v, f"row {number}, cell {k + 1}") for k, v in enumerate(row)]
        else:
            raise ValueError(f"row {number} has {len(row)} cells: give 6 texts (as a saved table) or "
                             "(label, spin2, count, coupling, abundance)")
        lines.append("\t".join(cells))
    return "\n".join(lines) + "\n"


_NOT_REGULAR = "The file is not a regular file."


def _path_argument(path):
    """An absolute path (so that no name reads as an option), after checking that it names a
    regular file that can be opened. A named pipe or a device is refused before it is opened:
    opening a pipe would wait for a writer."""
    path = os.fspath(path)
    if isinstance(path, bytes):
        path = os.fsdecode(path)
    if not stat.S_ISREG(os.stat(path).st_mode):
        raise OSError(f"{path}: {_NOT_REGULAR}")
    # Without waiting all the same, in case the name was replaced meanwhile.
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | getattr(os, "O_CLOEXEC", 0))
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            raise OSError(f"{path}: {_NOT_REGULAR}")
    finally:
        os.close(fd)
    return os.path.abspath(path)


def _number_argument(value, name):
    if isinstance(value, str):
        return value
    return _cell_text(value, name)


def _table_arguments(table):
    """velmora-calc's TABLE argument and the text it reads from standard input."""
    if isinstance(table, (str, bytes, os.PathLike)):
        return _path_argument(table), ""
    return "-", _table_text(table)


def _list_argument(values, name):
    return ",".join(_number_argument(v, name) for v in values)


def _species_arguments(table, species, g, workdir):
    """TABLE arguments (one per species), the text for standard input and the species options."""
    if species is None:
        if table is None:
            raise ValueError("no table given")
        argument, text = _table_arguments(table)
        args = []
        if g is not None:
            args += ["--g", _list_argument(g if isinstance(g, (list, tuple)) else [g], "g")]
        return args, [argument], text
    if table is not None:
        raise ValueError("give either table or species, not both")
    species = list(species)
    if not species:
        raise ValueError("species holds no species")
    tables = []
    for k, entry in enumerate(species, start=1):
        if not isinstance(entry, dict) or "table" not in entry:
            raise ValueError(f"species {k} must be a dict with a \"table\"")
        unknown = set(entry) - {"table", "weight", "shift", "g"}
        if unknown:
            raise ValueError(f"species {k}: unknown key {sorted(unknown)[0]!r} (table, weight, shift, g)")
        if isinstance(entry["table"], (str, bytes, os.PathLike)):
            tables.append(_path_argument(entry["table"]))
        else:
            path = os.path.join(workdir, f"species{k}.tsv")
            with open(path, "w", encoding="utf-8") as f:
                f.write(_table_text(entry["table"]))
            tables.append(path)
    args = []
    if any("weight" in e for e in species):
        args += ["--weights", _list_argument([e.get("weight", 100) for e in species], "weight")]
    if any("shift" in e for e in species):
        args += ["--shifts", _list_argument([e.get("shift", 0) for e in species], "shift")]
    if any("g" in e for e in species):
        if g is not None:
            raise ValueError("give g either for every species in species or as the keyword g, not both")
        args += ["--g", _list_argument([e.get("g", 2.0023) for e in species], "g")]
    elif g is not None:
        args += ["--g", _list_argument(g if isinstance(g, (list, tuple)) else [g], "g")]
    return args, tables, ""


def _model_arguments(sigma=None, points=None, scale=None, broad=None, shape=None, gamma=None,
                     width_variation=None, mw_freq=None, order=None, field_range=None):
    args = []
    if sigma is not None:
        args += ["--sigma", _number_argument(sigma, "sigma")]
    if points is not None:
        if isinstance(points, bool) or not isinstance(points, numbers.Integral):
            raise ValueError("points must be an integer from 100 to 10000")
        args += ["--points", str(int(points))]
    if scale is not None:
        args += ["--scale", _number_argument(scale, "scale")]
    if broad is not None and broad is not False:
        sigma2, factor = (100, 100) if broad is True else broad
        args += ["--broad", f"{_number_argument(sigma2, 'broad')},{_number_argument(factor, 'broad')}"]
    if shape is not None:
        args += ["--shape", str(shape).lower()]
    if gamma is not None:
        args += ["--gamma", _number_argument(gamma, "gamma")]
    if width_variation is not None:
        row, b, c = width_variation
        args += ["--width-variation", ",".join(_number_argument(v, "width_variation") for v in (row, b, c))]
    if mw_freq is not None:
        args += ["--mw-freq", _number_argument(mw_freq, "mw_freq")]
    if order is not None:
        args += ["--order", str(order)]
    if field_range is not None:
        if field_range == "observed":
            args += ["--range", "observed"]
        else:
            low, high = field_range
            args += ["--range", f"{_number_argument(low, 'field_range')},{_number_argument(high, 'field_range')}"]
    return args


def _observed_arguments(observed, workdir):
    """--observed with a file: the path given, or the points written as a two-column text."""
    if observed is None:
        return []
    if isinstance(observed, (str, bytes, os.PathLike)):
        return ["--observed", _path_argument(observed)]
    field, intensity = observed
    field = np.ascontiguousarray(field, dtype=np.float64).ravel()
    intensity = np.ascontiguousarray(intensity, dtype=np.float64).ravel()
    if field.shape != intensity.shape:
        raise ValueError("observed field and intensity differ in length")
    # Checked here, so that the message names the array and not the file they are written to.
    for name, values in (("field", field), ("intensity", intensity)):
        bad = np.flatnonzero(~np.isfinite(values))
        if bad.size:
            raise ValueError(f"observed {name}[{bad[0]}] is {float(values[bad[0]])!r}, not a finite number")
    path = os.path.join(workdir, "observed.txt")
    with open(path, "w", encoding="ascii") as f:
        f.writelines(f"{x!r}\t{y!r}\n" for x, y in zip(field.tolist(), intensity.tolist()))
    return ["--observed", path]


def _message(messages):
    """velmora-calc's messages, its option names read as this module's keywords."""
    lines = [line[len("velmora-calc: "):] if line.startswith("velmora-calc: ") else line
             for line in messages.splitlines() if line]
    return re.sub(r"--([a-z][a-z-]*)", lambda m: m.group(1).replace("-", "_"), "\n".join(lines))


_LOST = "the peak position has not been found"


def _run(args, tables, text):
    result = _velmora.calculate(args + tables, text)
    status = result["status"]
    if status not in (0, 3):
        raise ValueError(_message(result["messages"]) or "nothing to calculate")
    if _LOST in result["messages"]:
        lost = [line for line in _message(result["messages"]).splitlines() if _LOST in line]
        warnings.warn("\n".join(lost), LinesLostWarning, stacklevel=3)
    return result


def _calculate(table, species, g, extra, observed=None):
    with tempfile.TemporaryDirectory(prefix="velmora-") as workdir:
        species_args, tables, text = _species_arguments(table, species, g, workdir)
        args = extra + species_args + _observed_arguments(observed, workdir)
        return _run(args, tables, text)


def simulate(table=None, *, sigma=None, points=None, scale=None, broad=None, shape=None, gamma=None,
             width_variation=None, species=None, mw_freq=None, g=None, order=None, field_range=None,
             observed=None):
    """The first-derivative ESR spectrum of a coupling table, as Calculate draws it.

    table: a list of rows, each either six texts as a saved table holds them (row number,
        nucleus label, 2I, number of equivalent nuclei, coupling in gauss, abundance in percent;
        a heading row first is allowed) or a tuple (label, spin2, count, coupling, abundance),
        e.g. ("1H", 1, 2, 5.08, 100); or the path of a saved spectrum file or a project file,
        whose table and settings (species included) are used unless a keyword gives them.
    sigma: Gaussian line width in gauss, a positive multiple of 0.1 (default 1.0).
    points: intervals of the output grid, 100 to 10000 (default 2000); the result has points + 1
        values.
    scale: field-range scale factor, 1.0 to 10.0 in steps of 0.1 (default 1.5).
    broad: (sigma2, factor) to add the broad component of width sigma2 gauss (positive integers).
    shape: "gaussian" (default), "lorentzian" or "voigt".
    gamma: Lorentzian half width at half maximum in gauss (needed by lorentzian and voigt).
    width_variation: (row, B, C): each line's gamma + B*m + C*m^2, m the total spin projection of
        the nuclei of that table row (B, C in gauss).
    species: several species instead of table: a list of dicts {"table": rows or path,
        "weight": relative weight (default 100), "shift": field shift in gauss (default 0; not
        with mw_freq), "g": g-value (default 2.0023; with mw_freq)}.
    mw_freq: microwave frequency in GHz; each species is then centred at the field of its
        g-value, B0 = h*nu/(g*muB), and the field axis runs from the first species' B0.
    g: the g-value of every species, or a list with one per species (needs mw_freq).
    order: "first" (default: first-order positions on the 0.005 G lattice) or "exact"
        (Breit-Rabi fields; needs mw_freq).
    field_range: (from, to) in gauss relative to the centre: the output grid runs from `from` to
        `to` inclusive; or "observed": the sweep of the observed spectrum.
    observed: the measured spectrum (a path, or (field, intensity) arrays) that
        field_range="observed" follows; it does not change the calculated values otherwise.

    Returns (field, intensity): float64 arrays, field in gauss relative to the centre, intensity
    normalised so that its largest value is 100. Raises ValueError with the program's message
    for a table or setting it refuses, OSError for a file that cannot be read.
    """
    extra = _model_arguments(sigma, points, scale, broad, shape, gamma, width_variation, mw_freq, order,
                             field_range)
    result = _calculate(table, species, g, extra, observed)
    return result["field"], result["intensity"]


def sticks(table=None, *, scale=None, species=None, mw_freq=None, g=None, order=None):
    """The line list of a coupling table (or of several species) before any line shape.

    Arguments as for simulate. Returns (field, intensity): float64 arrays in increasing field,
    each line's field in gauss relative to the centre (on the 0.005 G lattice with first-order
    positions, at its computed field with exact ones) and its intensity, all lines adding up to
    100 (species weighted by their weights), as velmora-calc --sticks writes them.
    """
    extra = _model_arguments(scale=scale, mw_freq=mw_freq, order=order)
    result = _calculate(table, species, g, extra)
    return result["stick_field"], result["stick_intensity"]


class FitResult:
    """What fit found.

    values: one dict per parameter the fit can vary, in the fit window's order, with "name"
        (as --free takes it: a1, a2, ..., sigma, gamma, width-b, width-c, center, scale, offset),
        "label", "free", "start", "fitted" (continuous optimum), "standard_error" (None when not
        estimable), "rounded" and "text" (the value written back), "lower" and "upper" (what its
        control can hold).
    rms_before, rms_fitted, rms_rounded: RMS residuals on the -100..+100 scale, of the start, of
        the continuous optimum and of the rounded values.
    noise: the noise of the observed spectrum on the same scale.
    poor: True when the result should not be trusted; poor_reasons says why.
    points_used, points_observed: observed points compared, and in all.
    table: the rounded coupling table (rows of six texts); sigma: the rounded sigma text.
    field, intensity: the spectrum of the rounded values, as simulate would return it.
    """

    def __init__(self, fitted, field, intensity):
        self.values = fitted["values"]
        self.rms_before = fitted["rms_before"]
        self.rms_fitted = fitted["rms_fitted"]
        self.rms_rounded = fitted["rms_rounded"]
        self.noise = fitted["noise"]
        self.poor_reasons = list(fitted["poor_reasons"])
        self.poor = bool(self.poor_reasons)
        self.points_used = fitted["points_used"]
        self.points_observed = fitted["points_observed"]
        self.table = fitted["rows"]
        self.sigma = fitted["sigma"]
        self.field = field
        self.intensity = intensity

    def value(self, name):
        """The dict of one parameter by its name (a1, sigma, center, ...)."""
        for v in self.values:
            if v["name"] == name:
                return v
        raise KeyError(name)

    def __repr__(self):
        fitted = ", ".join(f"{v['name']}={v['text']}" for v in self.values if v["free"])
        state = "poor" if self.poor else "good"
        return f"<velmora.FitResult {state}: {fitted}; RMS {self.rms_rounded:.3g}>"


def fit(observed, table, *, free=None, fix=None, seed=None, center=None, field_fine=None, y_scale=None,
        y_offset=None, sigma=None, points=None, scale=None, broad=None, shape=None, gamma=None,
        width_variation=None, field_range=None):
    """Fits the model to a measured spectrum, as the Fit command does, starting from table.

    observed: the measured spectrum: a path (any file the import reads) or (field, intensity)
        arrays (field in gauss).
    table, sigma, points, scale, broad, shape, gamma, width_variation, field_range: the starting
        model, as for simulate (one species, first-order positions).
    free, fix: lists of parameter names to let vary or to hold in addition to the defaults
        (couplings, the line widths of the shape and, with an observed spectrum, the centre and
        the scale): "couplings", "a1", "a2", ..., "sigma", "gamma", "width-b", "width-c",
        "center", "scale", "offset".
    seed: an integer that spreads the starts of the search; the same seed gives the same result.
    center, field_fine, y_scale, y_offset: the overlay's starting values (observed point placed
        at field 0, from 1; whole gauss; percent; intensity offset).

    Returns a FitResult. A poor result is returned like a good one, with poor set and the
    reasons in poor_reasons. Raises ValueError for refused input and a fit that fails, OSError
    for a file that cannot be read.
    """
    extra = ["--fit"]
    for name, names in (("--free", free), ("--fix", fix)):
        if names is not None:
            if isinstance(names, str):
                names = [names]
            extra += [name, ",".join(str(n) for n in names)]
    for name, value in (("--seed", seed), ("--center", center), ("--field-fine", field_fine),
                        ("--y-scale", y_scale), ("--y-offset", y_offset)):
        if value is not None:
            if isinstance(value, bool) or not isinstance(value, numbers.Integral):
                raise ValueError(f"{name[2:].replace('-', '_')} must be an integer")
            extra += [name, str(int(value))]
    extra += _model_arguments(sigma, points, scale, broad, shape, gamma, width_variation, None, None, field_range)
    result = _calculate(table, None, None, extra, observed)
    return FitResult(result["fit"], result["field"], result["intensity"])


def read_spectrum(path):
    """A measured spectrum from any file the program imports.

    path: a text file of two numbers a line (field in gauss, intensity), or either file of a
        Bruker pair (BES3T .DSC/.DTA, ESP/WinEPR .par/.spc).

    Returns (field, intensity, info): float64 arrays in ascending field order (a file that runs
    downwards is reversed, as the import does), the intensities as stored (not normalised: see
    normalise), and a dict with "format" ("text", "BES3T" or "ESP"), "points", "field_unit"
    ("G"), "mw_freq" (the microwave frequency in GHz the file states, or None) and "path". Raises OSError when the file cannot be read and ValueError with the
    import's message when its contents cannot be imported.
    """
    absolute = _path_argument(path)
    read = _velmora.read_points(absolute)
    if "error" in read:
        message = read["error"]
        if read.get("line"):
            message = f"line {read['line']}: {message}"
        if read.get("unreadable"):
            raise OSError(message)
        raise ValueError(message)
    info = {"format": read["format"], "points": len(read["field"]), "field_unit": "G", "mw_freq": read["mw_freq"],
            "path": absolute}
    return read["field"], read["intensity"], info


def normalise(intensity):
    """Intensities mapped linearly onto -100..+100, as the import of a measured spectrum does.

    Returns a float64 array; raises ValueError when the values cannot be normalised (none, not
    finite, or all equal).
    """
    values = np.ascontiguousarray(intensity, dtype=np.float64).ravel()
    mapped = _velmora.normalise(values)
    if isinstance(mapped, str):
        raise ValueError(mapped)
    return mapped
