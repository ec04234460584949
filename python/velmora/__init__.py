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
import warnings

import numpy as np

from . import _velmora

__all__ = ["simulate", "sticks", "read_spectrum", "normalise", "LinesLostWarning", "HEADINGS"]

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


def _path_argument(path):
    """An absolute path (so that no name reads as an option), after checking it can be opened."""
    path = os.fspath(path)
    if isinstance(path, bytes):
        path = os.fsdecode(path)
    with open(path, "rb"):
        pass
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


def _model_arguments(sigma, points, scale, broad, shape, gamma, width_variation):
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
    return args


def _message(messages):
    """velmora-calc's messages, its option names read as this module's keywords."""
    lines = [line[len("velmora-calc: "):] if line.startswith("velmora-calc: ") else line
             for line in messages.splitlines() if line]
    return re.sub(r"--([a-z][a-z-]*)", lambda m: m.group(1).replace("-", "_"), "\n".join(lines))


def _run(table, args):
    argument, text = _table_arguments(table)
    result = _velmora.calculate(args + [argument], text)
    status = result["status"]
    if status not in (0, 3):
        raise ValueError(_message(result["messages"]) or "nothing to calculate")
    if status == 3 or result["messages"]:
        warnings.warn(_message(result["messages"]), LinesLostWarning, stacklevel=3)
    return result


def simulate(table, *, sigma=None, points=None, scale=None, broad=None, shape=None, gamma=None,
             width_variation=None):
    """The first-derivative ESR spectrum of a coupling table, as Calculate draws it.

    table: a list of rows, each either six texts as a saved table holds them (row number,
        nucleus label, 2I, number of equivalent nuclei, coupling in gauss, abundance in percent;
        a heading row first is allowed) or a tuple (label, spin2, count, coupling, abundance),
        e.g. ("1H", 1, 2, 5.08, 100); or the path of a saved spectrum file or a project file,
        whose table and settings are used unless a keyword gives them.
    sigma: Gaussian line width in gauss, a positive multiple of 0.1 (default 1.0).
    points: intervals of the output grid, 100 to 10000 (default 2000); the result has points + 1
        values.
    scale: field-range scale factor, 1.0 to 10.0 in steps of 0.1 (default 1.5).
    broad: (sigma2, factor) to add the broad component of width sigma2 gauss (positive integers).
    shape: "gaussian" (default), "lorentzian" or "voigt".
    gamma: Lorentzian half width at half maximum in gauss (needed by lorentzian and voigt).
    width_variation: (row, B, C): each line's gamma + B*m + C*m^2, m the total spin projection of
        the nuclei of that table row (B, C in gauss).

    Returns (field, intensity): float64 arrays, field in gauss relative to the centre, intensity
    normalised so that its largest value is 100. Raises ValueError with the program's message
    for a table or setting it refuses, OSError for a file that cannot be read.
    """
    result = _run(table, _model_arguments(sigma, points, scale, broad, shape, gamma, width_variation))
    return result["field"], result["intensity"]


def sticks(table, *, scale=None):
    """The stick spectrum (the line list) of a coupling table before any line shape.

    Arguments as for simulate (the stick positions depend on the table and the scale only).
    Returns (field, intensity): float64 arrays, each line's field in gauss relative to the centre
    (on the 0.005 G lattice) and its intensity, all lines adding up to 100.
    """
    result = _run(table, _model_arguments(None, None, scale, None, None, None, None))
    return result["stick_field"], result["stick_intensity"]


def read_spectrum(path):
    """A measured spectrum from any file the program imports.

    path: a text file of two numbers a line (field in gauss, intensity), or either file of a
        Bruker pair (BES3T .DSC/.DTA, ESP/WinEPR .par/.spc).

    Returns (field, intensity, info): float64 arrays in ascending field order (a file that runs
    downwards is reversed, as the import does), the intensities as stored (not normalised: see
    normalise), and a dict with "format" ("text", "BES3T" or "ESP"), "points", "field_unit"
    ("G") and "path". Raises OSError when the file cannot be read and ValueError with the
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
    info = {"format": read["format"], "points": len(read["field"]), "field_unit": "G", "path": absolute}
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
