"""Velmora: isotropic ESR spectra of radicals, from Python.

The functions run the same C++ engine as the desktop program and velmora-calc, in this process:
the keywords become the settings of the calculation directly, and ``simulate`` returns exactly
the values velmora-calc writes for the same settings (before the file's rounding to its
decimals). Fields are in gauss relative to the centre of the spectrum, or, once a microwave
frequency is given, absolute (the first species' centre field B0 added) unless field="relative"
asks otherwise; field_unit="mT" gives them in millitesla. Calculated intensities are normalised
so that the largest value is 100.

    >>> import velmora
    >>> field, intensity = velmora.simulate([("14N", 2, 1, 15.3, 100)], sigma=0.5)

Errors raise ValueError (bad input: the program's own message, naming the keyword) or OSError (a
file that cannot be read). Nothing is printed; lines lost because their peak position was not
found give a LinesLostWarning. Ctrl+C stops a long calculation or fit: KeyboardInterrupt comes
within a second.
"""

import os
import stat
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


_PATHS = (str, bytes, os.PathLike)
_NOT_REGULAR = "The file is not a regular file."


def _path_argument(path):
    """The path as a text, after checking that it names a regular file that can be opened. A
    named pipe or a device is refused before it is opened: opening a pipe would wait for a
    writer."""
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
    return path


def _table_argument(table):
    return _path_argument(table) if isinstance(table, _PATHS) else table


def _species_argument(species):
    """The species with the paths among their tables checked; everything else is read in C++."""
    if species is None or isinstance(species, (str, bytes, dict)):
        return species
    species = list(species)
    return [dict(entry, table=_path_argument(entry["table"]))
            if isinstance(entry, dict) and isinstance(entry.get("table"), _PATHS) else entry for entry in species]


def _warn_lost(result):
    if result["lost"]:
        warnings.warn("\n".join(result["lost"]), LinesLostWarning, stacklevel=3)


def simulate(table=None, *, sigma=None, points=None, scale=None, broad=None, shape=None, gamma=None,
             width_variation=None, species=None, mw_freq=None, g=None, order=None, field_range=None,
             observed=None, harmonic=None, mod_amp=None, phase=None, field=None, field_unit=None,
             coupling_unit=None, width_unit=None):
    """The ESR spectrum of a coupling table (the first derivative unless harmonic says otherwise),
    as Calculate draws it.

    table: a list of rows, each either six texts as a saved table holds them (row number,
        nucleus label, 2I, number of equivalent nuclei, coupling in gauss, abundance in percent;
        a heading row first is allowed) or a tuple (label, spin2, count, coupling, abundance),
        e.g. ("1H", 1, 2, 5.08, 100); or the path of a saved spectrum file or a project file,
        whose table and settings (species included) are used unless a keyword gives them.
    sigma: Gaussian line width in gauss, any value from 1E-6 to 1E6 (default 1.0).
    points: intervals of the output grid, 100 to 10000 (default 2000); the result has points + 1
        values.
    scale: field-range scale factor, 1.0 to 10.0 in steps of 0.1 (default 1.5).
    broad: (sigma2, factor) to add the broad component of width sigma2 gauss (positive integers);
        True for (100, 100).
    shape: "gaussian" (default), "lorentzian" or "voigt".
    gamma: Lorentzian half width at half maximum in gauss (needed by lorentzian and voigt).
    width_variation: (row, B, C): each line's gamma + B*m + C*m^2, m the total spin projection of
        the nuclei of that table row, m_I = +I at low field as B = B0 - a*m_I (B, C in gauss).
    species: several species instead of table: a list of dicts {"table": rows or path,
        "weight": relative weight (default 100), "shift": field shift in gauss (default 0; not
        with mw_freq), "g": g-value (default 2.0023; with mw_freq)}. Settings that saved files or
        projects among them record come from the first species' table.
    mw_freq: microwave frequency in GHz, up to 10000; each species is then centred at the field
        of its g-value, B0 = h*nu/(g*muB), and the field axis runs from the first species' B0.
    g: the g-value of every species, or a list with one per species (needs mw_freq).
    order: "first" (default: first-order positions on the 0.005 G lattice) or "exact"
        (Breit-Rabi fields; needs mw_freq).
    field_range: (from, to) on the field axis of the result (see field and field_unit): the
        output grid runs from `from` to `to` inclusive, e.g. (3480, 3500) with mw_freq=9.8; or
        "observed": the sweep of the observed spectrum.
    observed: the measured spectrum (a path, or (field, intensity) arrays with the field in
        gauss) that field_range="observed" follows; it does not change the calculated values
        otherwise.
    harmonic: 0 (the absorption), 1 (default: its first derivative) or 2 (its second derivative).
    mod_amp: peak-to-peak field modulation amplitude in gauss (default 0): the spectrum is then
        the harmonic's Fourier component of each line swept over +-mod_amp/2, which broadens an
        over-modulated line; not with harmonic 0.
    phase: detection phase in degrees, -360 to 360 (default 0): absorption*cos + dispersion*sin.
    field: "absolute" (the default with mw_freq: the first species' centre field B0 added) or
        "relative" (to that centre; the only choice without mw_freq) for the returned fields and
        field_range.
    field_unit: "G" (default) or "mT" for the returned fields and field_range.
    coupling_unit: "G" (default) or "MHz": the couplings of tables given as rows are hyperfine
        couplings in MHz, converted to gauss with each species' g (its g, or 2.0023).
    width_unit: how sigma, gamma, the B and C of width_variation and the broad component's
        sigma2 are given (and a fit reports them): "own" (default: sigma the Gaussian's standard
        deviation, gamma the Lorentzian's half width at half maximum), "fwhm" (full width at half
        maximum of each part) or "pp" (the peak-to-peak width of each part's first derivative).

    Returns (field, intensity): float64 arrays, field on the axis field and field_unit choose
    (in gauss relative to the centre without mw_freq), intensity normalised so that its largest
    value is 100. Raises ValueError with the program's message
    (naming the keyword) for a table or setting it refuses, OSError for a file that cannot be
    read, KeyboardInterrupt when Ctrl+C stops the calculation.
    """
    keywords = dict(sigma=sigma, points=points, scale=scale, broad=broad, shape=shape, gamma=gamma,
                    width_variation=width_variation, mw_freq=mw_freq, g=g, order=order, field_range=field_range,
                    harmonic=harmonic, mod_amp=mod_amp, phase=phase, field=field, field_unit=field_unit,
                    coupling_unit=coupling_unit, width_unit=width_unit)
    observed = _path_argument(observed) if isinstance(observed, _PATHS) else observed
    result = _velmora.simulate(_table_argument(table), _species_argument(species), observed, keywords)
    _warn_lost(result)
    return result["field"], result["intensity"]


def sticks(table=None, *, scale=None, species=None, mw_freq=None, g=None, order=None, field=None, field_unit=None,
           coupling_unit=None):
    """The line list of a coupling table (or of several species) before any line shape.

    Arguments as for simulate. Returns (field, intensity): float64 arrays in increasing field,
    each line's field on the axis field and field_unit choose (without mw_freq in gauss relative
    to the centre; on the 0.005 G lattice with first-order positions, at its computed field with
    exact ones) and its intensity, all lines adding up to
    100 (species weighted by their weights), as velmora-calc --sticks writes them.
    """
    keywords = dict(scale=scale, mw_freq=mw_freq, g=g, order=order, field=field, field_unit=field_unit,
                    coupling_unit=coupling_unit)
    result = _velmora.simulate(_table_argument(table), _species_argument(species), None, keywords)
    _warn_lost(result)
    return result["stick_field"], result["stick_intensity"]


class FitResult:
    """What fit found.

    values: one dict per value of the model the fit can vary, in the fit window's order, with
        "name" (as free= and fix= take it: "a1", "2:a1", "sigma", "2:sigma", "gamma", "2:weight",
        "1:g", "2:shift", "mod-amp", "phase", "center", "scale", "offset", ...), "label", "free",
        "start", "value" (as fitted, unrounded; the start when held; widths in the convention of
        width_unit), "standard_error" (None when the residuals
        do not determine it), "lower" and "upper" (the bounds of the search).
    correlation: the correlation matrix (NumPy) of the values with a standard error, in the order
        of correlation_names.
    residuals: the observed spectrum less the fitted model at every observed point (NumPy, on
        the -100..+100 scale).
    shares: with several species, one (share, standard_error) per species, shares from 0 to 1.
    rms_before, rms_after: RMS residuals of the start and of the fit; rms_calculated: that of
        the model's own calculation (None when it cannot be calculated).
    noise: the noise of the observed spectrum on the same scale.
    notes: values on a bound, values held, advice. poor: True when the result should not be
        trusted; poor_reasons says why.
    points_used, points_observed: observed points compared, and in all.
    overlay: (centre field, scale, offset) as fitted.
    model: the model the spectrum is calculated from: "species" (dicts with "table", "weight",
        "g" or "shift", "sigma" (own, or None) and "width_variation"), "sigma", "shape",
        "gamma" (widths in the convention of width_unit), "mw_freq", "harmonic", "mod_amp",
        "phase"; every value as fitted, unrounded (Calculate takes couplings of any precision).
    field, intensity: the spectrum of the model, as simulate would return it.
    """

    def __init__(self, fitted, field, intensity):
        self.values = fitted["values"]
        self.correlation_names = list(fitted["correlation"]["names"])
        self.correlation = fitted["correlation"]["matrix"]
        self.residuals = fitted["residuals"]
        self.shares = [tuple(s) for s in fitted["shares"]]
        self.rms_before = fitted["rms_before"]
        self.rms_after = fitted["rms_after"]
        self.rms_calculated = fitted["rms_calculated"]
        self.noise = fitted["noise"]
        self.notes = list(fitted["notes"])
        self.poor_reasons = list(fitted["poor_reasons"])
        self.poor = bool(self.poor_reasons)
        self.points_used = fitted["points_used"]
        self.points_observed = fitted["points_observed"]
        self.overlay = fitted["overlay"]
        self.model = fitted["model"]
        self.field = field
        self.intensity = intensity

    def value(self, name):
        """The dict of one value by its name ("a1", "2:sigma", "center", ...)."""
        for v in self.values:
            if v["name"] == name:
                return v
        raise KeyError(name)

    def __repr__(self):
        fitted = ", ".join(f"{v['name']}={v['value']:.6g}" for v in self.values if v["free"])
        state = "poor" if self.poor else "good"
        return f"<velmora.FitResult {state}: {fitted}; RMS {self.rms_after:.3g}>"


def fit(observed, table=None, *, species=None, free=None, fix=None, seed=None, center=None, field_fine=None,
        y_scale=None, y_offset=None, sigma=None, points=None, scale=None, broad=None, shape=None, gamma=None,
        width_variation=None, mw_freq=None, g=None, order=None, field_range=None, harmonic=None, mod_amp=None,
        phase=None, field=None, field_unit=None, coupling_unit=None, width_unit=None):
    """Fits the model to a measured spectrum, as the Fit command does, starting from table or
    species.

    observed: the measured spectrum: a path (any file the import reads) or (field, intensity)
        arrays (field in gauss). With mw_freq the observed spectrum keeps its own fields and the
        g-values place the species; without, it is placed by its centre point.
    table, species, sigma, points, scale, broad, shape, gamma, width_variation, mw_freq, g, order,
        field_range, harmonic, mod_amp, phase, field, field_unit, coupling_unit, width_unit: the
        starting model, as for simulate (several species, exact positions); the returned field
        follows field and field_unit, the observed fields stay in gauss.
    free, fix: names to let vary or to hold, in addition to the defaults (the couplings, the
        widths of the shape, with several species their weights, with mw_freq their g-values;
        without mw_freq the centre; the scale): "couplings", "a1", "a2", ..., "sigma", "gamma",
        "width-b", "width-c", "weights", "g", "shifts", "center", "scale", "offset"; "K:NAME"
        for species K ("2:a1", "2:sigma", "2:couplings"), and "K:weight", "K:g", "K:shift";
        "mod-amp" (the modulation amplitude, not with harmonic 0) and "phase", held by default
        (free "offset" with the phase: a dispersion shifts the normalised spectrum).
    seed: an integer that spreads the starts of the search; the same seed gives the same result.
    center, field_fine, y_scale, y_offset: the overlay's starting values (observed point placed
        at field 0, from 1; whole gauss; percent; intensity offset).

    Returns a FitResult. A poor result is returned like a good one, with poor set and the
    reasons in poor_reasons. Raises ValueError for refused input and a fit that fails, OSError
    for a file that cannot be read, KeyboardInterrupt when Ctrl+C stops the fit.
    """
    keywords = dict(center=center, field_fine=field_fine, y_scale=y_scale, y_offset=y_offset, sigma=sigma,
                    points=points, scale=scale, broad=broad, shape=shape, gamma=gamma,
                    width_variation=width_variation, mw_freq=mw_freq, g=g, order=order, field_range=field_range,
                    harmonic=harmonic, mod_amp=mod_amp, phase=phase, field=field, field_unit=field_unit,
                    coupling_unit=coupling_unit, width_unit=width_unit)
    observed = _path_argument(observed) if isinstance(observed, _PATHS) else observed
    table = None if table is None else _table_argument(table)
    result = _velmora.fit(observed, table, _species_argument(species), keywords, free, fix, seed)
    _warn_lost(result)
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
