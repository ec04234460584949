"""The Python module against velmora-calc, the readers and its own refusals."""

import os
import signal
import subprocess
import sys
import threading
import time
import warnings
from decimal import ROUND_HALF_EVEN, Decimal

import numpy as np
import pytest

import velmora
from velmora import _velmora

CALC = os.environ["VELMORA_CALC"]
BRUKER = os.environ["VELMORA_BRUKER_DATA"]
GOLDEN = os.environ["VELMORA_GOLDEN_INPUT"]

NAPHTHALENE = [("1H (I=1/2)", 1, 4, 4.9, 100), ("1H (I=1/2)", 1, 4, 1.83, 100)]
NITROGEN = [("14N", 2, 1, 15.3, 100)]
ADDUCT = [("14N", 2, 1, 14.3, 100), ("1H", 1, 1, 2.1, 100)]
MANGANESE = [("55Mn (I=5/2)", 5, 1, 90, 100)]


def fixed(value, decimals):
    """A number as the saved files write it: rounded half to even from its exact binary value."""
    return format(Decimal(value).quantize(Decimal(1).scaleb(-decimals), rounding=ROUND_HALF_EVEN), "f")


def data_lines(text, columns):
    lines = text.splitlines()
    start = lines.index("Simulated Spectral Data: ") + 2
    if columns == 4:
        start += 1
    rows = []
    for line in lines[start:]:
        if not line:
            break
        rows.append(line.split("\t"))
    return rows


def calc(args, table_text=None, cwd=None):
    done = subprocess.run([CALC] + args, input=table_text, capture_output=True, text=True, cwd=cwd,
                          check=False)
    return done


def cell(value):
    return value if isinstance(value, str) else str(value) if isinstance(value, int) else repr(float(value))


def table_text(rows):
    """Rows of (label, spin2, count, coupling, abundance) as velmora-calc reads a table."""
    lines = ["\t".join(velmora.HEADINGS)]
    lines += ["\t".join([str(n)] + [cell(v) for v in row]) for n, row in enumerate(rows, start=1)]
    return "\n".join(lines) + "\n"


def table_file(tmp_path, rows, name="table.tsv"):
    path = tmp_path / name
    path.write_text(table_text(rows))
    return str(path)


def species_tables(call):
    """The tables of a call, one per species, as velmora-calc is given them."""
    return [call["table"]] if "table" in call else [entry["table"] for entry in call["species"]]


def written_tables(tmp_path, call):
    return [table_file(tmp_path, rows, f"t{k}.tsv") for k, rows in enumerate(species_tables(call))]


# One calculation each: simulate's keywords and velmora-calc's options for the same request.
REQUESTS = [
    ("classic", dict(table=[("1H", 1, 1, 18, 100)]), []),
    ("points", dict(table=NAPHTHALENE, sigma=0.8, points=1000), ["--sigma", "0.8", "--points", "1000"]),
    ("broad", dict(table=NITROGEN, sigma="1.5", broad=(5, 20)), ["--sigma", "1.5", "--broad", "5,20"]),
    ("broad by default", dict(table=NAPHTHALENE, broad=True), ["--broad", "100,100"]),
    ("scale and abundance", dict(table=[("195Pt", 1, 1, 40.5, 33.8)], sigma=0.3, scale=3.0),
     ["--sigma", "0.3", "--scale", "3"]),
    ("lorentzian", dict(table=NITROGEN, shape="lorentzian", gamma=0.3), ["--shape", "lorentzian", "--gamma", "0.3"]),
    ("voigt with width variation", dict(table=ADDUCT, sigma=0.4, shape="voigt", gamma=0.2,
                                        width_variation=(1, 0.1, 0.05), scale=2),
     ["--sigma", "0.4", "--shape", "voigt", "--gamma", "0.2", "--width-variation", "1,0.1,0.05", "--scale", "2"]),
    ("species", dict(species=[{"table": NAPHTHALENE, "weight": 70},
                              {"table": NITROGEN, "weight": 30, "shift": -3.5}], sigma=0.5),
     ["--weights", "70,30", "--shifts", "0,-3.5", "--sigma", "0.5"]),
    ("species of own g at a frequency", dict(species=[{"table": NITROGEN}, {"table": ADDUCT, "g": 2.006}],
                                             mw_freq=9.5),
     ["--mw-freq", "9.5", "--g", "2.0023,2.006"]),
    ("exact positions", dict(table=MANGANESE, mw_freq=9.5, order="exact", sigma=2.5, points=4000),
     ["--mw-freq", "9.5", "--order", "exact", "--sigma", "2.5", "--points", "4000"]),
    ("exact voigt", dict(table=MANGANESE, mw_freq=9.5, order="exact", shape="voigt", gamma=1),
     ["--mw-freq", "9.5", "--order", "exact", "--shape", "voigt", "--gamma", "1"]),
    ("range", dict(table=[("1H", 1, 1, 0, 100)], field_range=(-25, 25), points=500), ["--range", "-25,25", "--points", "500"]),
    ("species over a range", dict(species=[{"table": NITROGEN}, {"table": ADDUCT}], shape="lorentzian", gamma=0.3,
                                  field_range=(-40, 40)),
     ["--shape", "lorentzian", "--gamma", "0.3", "--range", "-40,40"]),
]

STICKS = ("table", "species", "scale", "mw_freq", "g", "order")


def relative(call):
    """The call with its fields relative to the centre, as velmora-calc writes them (Python's are
    absolute by default once a frequency is given)."""
    return dict(call, field="relative") if "mw_freq" in call else call


@pytest.mark.parametrize("name,call,options", REQUESTS, ids=[r[0] for r in REQUESTS])
def test_simulate_gives_the_numbers_velmora_calc_writes(tmp_path, name, call, options):
    field, intensity = velmora.simulate(**relative(call))
    done = calc(options + written_tables(tmp_path, call))
    assert done.returncode == 0, done.stderr
    written = data_lines(done.stdout, 2)
    assert [(fixed(f, 6), fixed(y, 8)) for f, y in zip(field, intensity)] == \
        [(f.strip(), y.strip()) for f, y in written]


@pytest.mark.parametrize("name,call,options", [r for r in REQUESTS if set(r[1]) <= set(STICKS)],
                         ids=[r[0] for r in REQUESTS if set(r[1]) <= set(STICKS)])
def test_sticks_are_the_list_velmora_calc_writes(tmp_path, name, call, options):
    field, intensity = velmora.sticks(**relative(call))
    done = calc(options + ["--sticks"] + written_tables(tmp_path, call))
    assert done.returncode == 0, done.stderr
    assert [f"{fixed(f, 6)}\t{fixed(y, 6)}" for f, y in zip(field, intensity)] == done.stdout.splitlines()


def test_the_observed_range_follows_the_spectrum_given_as_a_path_or_as_arrays(tmp_path):
    path = os.path.join(GOLDEN, "obs_naph.txt")
    field, intensity = velmora.simulate(NAPHTHALENE, observed=path, field_range="observed")
    done = calc(["--observed", path, "--range", "observed", table_file(tmp_path, NAPHTHALENE)])
    assert done.returncode == 0, done.stderr
    calculated = done.stdout.split("Calculated Data")[1]
    written = [line.split("\t")[2:] for line in calculated.splitlines()[2:] if line]
    assert [(fixed(f, 6), fixed(y, 8)) for f, y in zip(field, intensity)] == \
        [(f.strip(), y.strip()) for f, y in written]
    raw_field, raw_intensity, _ = velmora.read_spectrum(path)
    arrays = velmora.simulate(NAPHTHALENE, observed=(raw_field[::-1], raw_intensity[::-1]), field_range="observed")
    np.testing.assert_array_equal(arrays[1], intensity)


def test_arrays_are_contiguous_float64_and_normalised_to_100():
    field, intensity = velmora.simulate(NAPHTHALENE, points=500)
    for array in (field, intensity):
        assert array.dtype == np.float64 and array.flags["C_CONTIGUOUS"] and array.shape == (501,)
    assert intensity.max() == 100.0
    assert np.all(np.diff(field) > 0)


def test_a_saved_file_or_a_table_file_gives_the_same_spectrum_as_its_rows(tmp_path):
    saved = tmp_path / "saved.txt"
    saved.write_text(calc(["--sigma", "0.7", table_file(tmp_path, NAPHTHALENE)]).stdout)
    from_rows = velmora.simulate(NAPHTHALENE, sigma=0.7)
    for table in (str(saved), saved):  # a text and a path object
        from_file = velmora.simulate(table)  # the file's sigma 0.7
        np.testing.assert_array_equal(from_file[1], from_rows[1])
    # A keyword wins over the file's value.
    np.testing.assert_array_equal(velmora.simulate(saved, sigma=1.2)[1], velmora.simulate(NAPHTHALENE, sigma=1.2)[1])


def test_six_text_rows_with_or_without_the_heading_row_read_as_tuples():
    texts = [["1", "1H (I=1/2)", "1", "4", "4.9", "100"], ["2", "1H (I=1/2)", "1", "4", "1.83", "100"]]
    expected = velmora.simulate(NAPHTHALENE)[1]
    np.testing.assert_array_equal(velmora.simulate(texts)[1], expected)
    np.testing.assert_array_equal(velmora.simulate([list(velmora.HEADINGS)] + texts)[1], expected)


def test_sigma_of_any_precision_places_the_derivative_extremes_at_plus_minus_sigma():
    # A spin-0 row gives one line at the centre.
    field, intensity = velmora.simulate([("1H", 0, 1, 5, 100)], sigma=0.25, points=10000, field_range=(-1, 1))
    assert abs(field[np.argmax(intensity)] + 0.25) < 2e-4
    assert abs(field[np.argmin(intensity)] - 0.25) < 2e-4


def test_sticks_are_the_line_list_adding_up_to_100():
    field, intensity = velmora.sticks([("1H", 1, 2, 5.0, 100)])
    np.testing.assert_array_equal(field, [-5.0, 0.0, 5.0])
    np.testing.assert_array_equal(intensity, [25.0, 50.0, 25.0])


@pytest.mark.parametrize("rows,keywords,message", [
    ([("1H", "x", 1, 5, 100)], {}, "'x' is not a valid number (row 1, column \"Nuclear Spin x 2\")."),
    ([("1H", 1, 0, 5, 100)], {}, "No coupling defined yet!"),
    ([("1H", 1, 1, 5, 100)], {"sigma": 0}, "sigma needs a width in gauss from 1E-6 to 1E6, such as 1.0 or 0.25"),
    ([("1H", 1, 1, 5, 100)], {"points": 50}, "points needs an integer from 100 to 10000"),
    ([("1H", 1, 1, 5, 100)], {"shape": "voigt"}, "shape voigt needs gamma, the Lorentzian half width in gauss"),
    ([("1H", 1, 1, 5, 100)], {"broad": (5, 2.5)}, "broad needs (sigma2, factor): two positive integers"),
    ([("1H", 1, 1, 5, 100)], {"width_variation": (1, 0.1)}, "width_variation needs (row, B, C)"),
    ([("1H", 1, 1, 5, 100)], {"points": "2000"}, "points needs an integer from 100 to 10000"),
    ([("1H", 1, 1, 5, 100)], {"mw_freq": 1e18},
     "The microwave frequency must lie at or below 10000 GHz (1E18 GHz given)"),
    ([("1H", 1, 1, 5)], {}, "row 1 has 4 cells"),
    ([("1H", 1, 1, 5, None)], {}, "row 1, cell 6 must be a text or a number"),
    ([("1H\t", 1, 1, 5, 100)], {}, "must not hold a tab or a line break"),
    ([], {}, "the table has no row"),
])
def test_bad_input_raises_value_error_with_the_programs_message(rows, keywords, message):
    with pytest.raises(ValueError) as raised:
        velmora.simulate(rows, **keywords)
    assert message in str(raised.value)


@pytest.mark.parametrize("make", [
    lambda tmp: tmp / "missing.tsv",
    lambda tmp: tmp,  # a directory
])
def test_a_file_that_cannot_be_read_raises_os_error(tmp_path, make):
    with pytest.raises(OSError):
        velmora.simulate(make(tmp_path))
    with pytest.raises(OSError):
        velmora.read_spectrum(make(tmp_path))


class _Waited(Exception):
    pass


def _stop_waiting(signum, frame):
    raise _Waited()


@pytest.mark.parametrize("call", [
    velmora.read_spectrum,
    velmora.simulate,
    lambda path: velmora.simulate(NAPHTHALENE, observed=path, field_range="observed"),
    lambda path: velmora.fit(path, NAPHTHALENE),
    lambda path: velmora.simulate(species=[{"table": path}]),
], ids=["read_spectrum", "simulate table", "simulate observed", "fit", "species table"])
def test_a_named_pipe_is_refused_at_once(tmp_path, call):
    # Nobody writes to the pipe: opening it for reading would wait for ever.
    pipe = tmp_path / "pipe"
    os.mkfifo(pipe)
    previous = signal.signal(signal.SIGALRM, _stop_waiting)
    signal.alarm(30)
    try:
        with pytest.raises(OSError, match="The file is not a regular file."):
            call(pipe)
        with pytest.raises(OSError, match="The file is not a regular file."):
            call(tmp_path)  # a directory
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGALRM, previous)


@pytest.mark.parametrize("field,intensity,message", [
    ([3400.0, 3401.0, float("nan")], [0.0, 1.0, 2.0], r"^observed field\[2\] is nan, not a finite number$"),
    ([3400.0, 3401.0, 3402.0], [0.0, float("-inf"), 2.0], r"^observed intensity\[1\] is -inf, not a finite number$"),
])
def test_observed_arrays_that_are_not_finite_are_named_by_array_and_index(field, intensity, message):
    with pytest.raises(ValueError, match=message):
        velmora.fit((field, intensity), NAPHTHALENE)
    with pytest.raises(ValueError, match=message):
        velmora.simulate(NAPHTHALENE, observed=(field, intensity), field_range="observed")


def test_a_name_that_looks_like_an_option_is_still_a_file(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "--help").write_text(table_text(NAPHTHALENE))
    np.testing.assert_array_equal(velmora.simulate("--help")[1], velmora.simulate(NAPHTHALENE)[1])


@pytest.mark.parametrize("coupling", [10.0001, 15.593, np.float32(15.593)])
def test_couplings_off_the_grid_give_every_line_without_a_warning(coupling):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        field, intensity = velmora.simulate([("14N (I=1)", 2, 1, coupling, 100)])
    assert len(field) == 2001
    assert not any(issubclass(w.category, velmora.LinesLostWarning) for w in caught)
    # A first-derivative triplet: three lines, each crossing from its maximum down to its minimum.
    strong = np.abs(intensity) > 10
    signs = np.sign(intensity[strong])
    assert np.count_nonzero(np.diff(signs) < 0) == 3


SPECTRA = ["99090211.dsc", "99090211.dta", "frem_gly.par", "100416_wt60min.spc", "esp.par", "bes3tint.dsc"]


@pytest.mark.parametrize("name", SPECTRA)
def test_read_spectrum_gives_the_points_the_import_places(tmp_path, name):
    field, intensity, info = velmora.read_spectrum(os.path.join(BRUKER, name))
    assert info["format"] == ("ESP" if name.endswith((".par", ".spc")) else "BES3T")
    assert info["points"] == len(field) == len(intensity) and info["field_unit"] == "G"
    done = calc(["--observed", os.path.join(BRUKER, name), table_file(tmp_path, NAPHTHALENE)])
    assert done.returncode == 0, done.stderr
    written = data_lines(done.stdout, 4)
    normalised = velmora.normalise(intensity)
    assert [(fixed(f, 6), fixed(y, 8)) for f, y in zip(field, normalised)] == \
        [(row[0].strip(), row[1].strip()) for row in written]


def test_read_spectrum_keeps_raw_intensities_of_a_text_file_in_ascending_order(tmp_path):
    path = tmp_path / "down.txt"
    path.write_text("3.0\t7\n2.0\t-5\n1.0\t1e3\n")
    field, intensity, info = velmora.read_spectrum(path)
    np.testing.assert_array_equal(field, [1.0, 2.0, 3.0])
    np.testing.assert_array_equal(intensity, [1000.0, -5.0, 7.0])
    assert info["format"] == "text"
    np.testing.assert_allclose(velmora.normalise(intensity), [100.0, -100.0, 12 * 200 / 1005 - 100], rtol=1e-15)


@pytest.mark.parametrize("text,message", [
    ("1\t2\n3\n", "line 2:"),
    ("1\tx\n", "is not a valid floating point value"),
])
def test_a_file_the_import_refuses_raises_value_error(tmp_path, text, message):
    path = tmp_path / "bad.txt"
    path.write_text(text)
    with pytest.raises(ValueError, match=message):
        velmora.read_spectrum(path)


@pytest.mark.parametrize("values", [[], [1.0, 1.0], [1.0, float("nan")]])
def test_normalise_refuses_what_the_import_refuses(values):
    with pytest.raises(ValueError):
        velmora.normalise(values)


def test_the_engine_runs_without_the_interpreter_lock_and_threads_agree():
    rows = [("1H", 1, 6, 3.1, 100), ("1H", 1, 6, 1.2, 100), ("14N", 2, 2, 7.7, 100)]
    expected = velmora.simulate(rows, points=10000)[1]
    results = [None] * 4
    ticks = []

    def work(k):
        results[k] = velmora.simulate(rows, points=10000)[1]

    threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    # This thread keeps running Python while the others wait for the engine.
    while any(t.is_alive() for t in threads):
        ticks.append(1)
        time.sleep(0.001)
    for t in threads:
        t.join()
    for r in results:
        np.testing.assert_array_equal(r, expected)
    assert len(ticks) > 1


def test_help_reads_like_the_readme():
    doc = velmora.simulate.__doc__
    for words in ("gauss", "sigma", "points", "ValueError", "OSError"):
        assert words in doc


@pytest.mark.parametrize("call,message", [
    (dict(table=MANGANESE, order="exact"), "exact line positions need a microwave frequency"),
    (dict(species=[{"table": NAPHTHALENE}, {"table": NAPHTHALENE, "colour": 1}]), "unknown key 'colour'"),
    (dict(table=NAPHTHALENE, species=[{"table": NAPHTHALENE}]), "either table or species"),
    (dict(table=NAPHTHALENE, field_range=(5, -5)), r"^field_range needs \(from, to\) in gauss with from below to"),
    (dict(table=NAPHTHALENE, field_range="observed"), "^field_range observed needs observed$"),
    (dict(table=NAPHTHALENE, g=2.01), "^g needs mw_freq$"),
    (dict(species=[{"table": NAPHTHALENE, "shift": 1}], mw_freq=9.5),
     "^shift cannot be used with mw_freq: the g-values place the species$"),
    (dict(species=[{"table": NAPHTHALENE}, {"table": NAPHTHALENE}], mw_freq=9.5, g=[2, 2, 2]),
     r"^g gives 3 values for 2 species \(one per species\)$"),
])
def test_refused_species_and_ranges_raise_value_error(call, message):
    with pytest.raises(ValueError, match=message):
        velmora.simulate(**call)


def test_read_spectrum_gives_the_frequency_a_spectrometer_file_states():
    _, _, info = velmora.read_spectrum(os.path.join(BRUKER, "99090211.dsc"))
    assert info["mw_freq"] is not None and 9 < info["mw_freq"] < 10
    _, _, info = velmora.read_spectrum(os.path.join(GOLDEN, "obs_naph.txt"))
    assert info["mw_freq"] is None


def test_fit_finds_the_couplings_from_a_start_15_percent_off():
    observed = velmora.simulate(NAPHTHALENE, sigma=0.3, points=4000)
    start = [("1H (I=1/2)", 1, 4, 4.17, 100), ("1H (I=1/2)", 1, 4, 2.1, 100)]
    result = velmora.fit(observed, start, sigma=0.3, seed=7)
    assert not result.poor, result.poor_reasons
    assert abs(result.value("a1")["value"] - 4.9) < 0.03
    assert abs(result.value("a2")["value"] - 1.83) < 0.03
    assert result.value("a1")["standard_error"] > 0
    assert result.value("offset")["free"] is False and result.value("offset")["standard_error"] is None
    # The spectrum is that of the values as fitted, couplings and sigma alike.
    assert abs(float(result.model["species"][0]["table"][0][4]) - result.value("a1")["value"]) < 1e-12
    assert result.model["sigma"] == result.value("sigma")["value"]
    assert result.points_used > 0 and result.rms_after < result.rms_before
    assert result.rms_calculated is not None
    assert result.residuals.dtype == np.float64 and result.residuals.shape == (result.points_observed,)
    free = [v["name"] for v in result.values if v["free"]]
    assert result.correlation_names == free
    assert result.correlation.shape == (len(free), len(free))
    assert np.allclose(result.correlation, result.correlation.T) and np.allclose(np.diag(result.correlation), 1)
    assert result.field.dtype == np.float64 and result.field.shape == result.intensity.shape
    assert "good" in repr(result)


@pytest.mark.parametrize("free,fix,message", [
    (["colour"], None, "free: unknown fit parameter 'colour'"),
    (None, "3:scale", "fix: '3:scale': scale is not a value of one species"),
    (["2:a1"], None, "free: this model has no parameter '2:a1'"),
    (None, ["weights"], "fix: this model has no parameter 'weights'"),
    (["a1"], ["a1"], "a1 is given both to free and to fix"),
    ([1], None, "free needs parameter names"),
])
def test_fit_refuses_names_of_no_value_of_the_model(free, fix, message):
    observed = velmora.simulate(NAPHTHALENE, sigma=0.3)
    with pytest.raises(ValueError) as refused:
        velmora.fit(observed, NAPHTHALENE, free=free, fix=fix)
    assert str(refused.value).startswith(message)


NITROXIDE = [("14N (I=1)", 2, 1, 15.3, 100)]
DOUBLET = [("1H (I=1/2)", 1, 2, 5.1, 100)]

# One fit each, as fit's keywords and velmora-calc's options: the true model that makes the
# observed spectrum (relative fields, placed at `centre`), and the start.
FITS = [
    ("mixture", dict(species=[dict(table=NITROXIDE, weight=70), dict(table=DOUBLET, weight=30)], sigma=0.6), 3480,
     dict(species=[dict(table=[("14N (I=1)", 2, 1, 14.8, 100)]), dict(table=[("1H (I=1/2)", 1, 2, 5.3, 100)])],
          sigma=0.6, center=1001), ["--sigma", "0.6", "--center", "1001"]),
    ("exact with g", dict(table=NITROXIDE, sigma=0.6, mw_freq=9.5, g=2.0045, order="exact"), None,
     dict(table=[("14N (I=1)", 2, 1, 14.6, 100)], sigma=0.6, mw_freq=9.5, g=2.003, order="exact"),
     ["--sigma", "0.6", "--mw-freq", "9.5", "--g", "2.003", "--order", "exact"]),
]


def centre_field(g, ghz):
    """B0 = h nu / (g muB) in gauss."""
    return 6.62607015e-34 * ghz * 1e9 / (g * 9.2740100783e-24) * 1e4


@pytest.mark.parametrize("name,truth,centre,start,options", FITS, ids=[f[0] for f in FITS])
def test_fit_finds_the_model_and_gives_what_velmora_calc_writes(tmp_path, name, truth, centre, start, options):
    field, intensity = velmora.simulate(**relative(truth))
    if centre is None:
        centre = centre_field(truth["g"], truth["mw_freq"])
    observed = tmp_path / "observed.txt"
    observed.write_text("".join(f"{centre + f!r}\t{i!r}\n" for f, i in zip(field, intensity)))
    result = velmora.fit(str(observed), **start)
    assert not result.poor, result.poor_reasons
    if "species" in truth:
        assert abs(result.shares[0][0] - 0.7) < 0.01 and abs(result.shares[1][0] - 0.3) < 0.01
        assert result.shares[0][1] > 0
        assert abs(result.value("2:a1")["value"] - 5.1) < 0.01
    else:
        assert abs(result.value("1:g")["value"] - 2.0045) < 2e-5
        assert result.value("center")["free"] is False
        # No lattice: the coupling is written as fitted.
        assert float(result.model["species"][0]["table"][0][4]) == pytest.approx(result.value("a1")["value"],
                                                                                 rel=1e-14)

    tables = [table_file(tmp_path, rows, f"t{k}.tsv") for k, rows in enumerate(species_tables(start))]
    done = calc(["--fit", "--observed", str(observed), "-o", str(tmp_path / "fitted.txt")] + options + tables)
    assert done.returncode == 0, done.stderr
    written = (tmp_path / "fitted.txt").read_text()
    sigma = written.split("Sigma = ")[1].split("\n")[0]
    assert float(sigma) == pytest.approx(result.model["sigma"], rel=1e-13)
    for k, species in enumerate(result.model["species"]):
        for row in species["table"]:
            assert "\t".join(row) + "\n" in written
        if "species" in truth:
            assert f"Species {k + 1}: weight = " in written
            weight = written.split(f"Species {k + 1}: weight = ")[1].split(",")[0]
            assert float(weight) == pytest.approx(species["weight"], rel=1e-13)
    # The calculated spectrum, point by point, to the file's decimals.
    rows = written.split("Field_G(calcd)")[1].splitlines()[1:]
    written_intensity = [row.split("\t")[1].strip() for row in rows if row]
    assert written_intensity == [fixed(v, 8) for v in result.intensity]


# Long calls: the first spends its time splitting lines on the lattice, which the calculation
# stops at once; the second summing eleven thousand lines at 10001 points in one go, which it
# cannot stop, so the call leaves it behind; the third fitting five rows to fine lines from a
# start 15 % off.
FINE = [("14N", 2, 1, 13.1, 100), ("1H", 1, 2, 5.2, 100), ("1H", 1, 2, 2.7, 100), ("1H", 1, 3, 1.3, 100),
        ("1H", 1, 3, 0.55, 100)]
FINE_START = [("14N", 2, 1, 11.5, 100), ("1H", 1, 2, 6.0, 100), ("1H", 1, 2, 2.3, 100), ("1H", 1, 3, 1.5, 100),
              ("1H", 1, 3, 0.45, 100)]
LONG = [
    ("splitting", "", "velmora.simulate({!r}, points=100)".format(
        [("2H", 2, 30, 160, 100), ("2H", 2, 30, 155.3, 100), ("1H", 1, 30, 0.75, 100)])),
    ("one long sum", "", "velmora.simulate({!r}, points=10000)".format(
        [("1H", 1, 12, 3.1, 100), ("1H", 1, 12, 1.27, 100), ("14N", 2, 4, 0.73, 100), ("1H", 1, 8, 0.41, 100),
         ("13C", 1, 6, 0.23, 1.07)])),
    ("fit", "observed = velmora.simulate({!r}, sigma=0.2, points=8000)".format(FINE),
     "velmora.fit(observed, {!r}, sigma=0.2, points=8000)".format(FINE_START)),
]

INTERRUPTED_CHILD = """
import sys, time, velmora
{setup}
print("ready", flush=True)
try:
    {call}
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", time.monotonic(), flush=True)
"""


@pytest.mark.parametrize("name,setup,call", LONG, ids=[c[0] for c in LONG])
def test_ctrl_c_interrupts_a_long_call_within_a_second(name, setup, call):
    child = subprocess.Popen([sys.executable, "-c", INTERRUPTED_CHILD.format(setup=setup, call=call)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline().strip() == "ready"
        time.sleep(0.5)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        answer = child.stdout.readline().split()
        assert answer[0] == "interrupted", answer
        assert float(answer[1]) - sent < 1.0
        assert child.wait(timeout=120) == 0
        assert child.stderr.read() == ""
    finally:
        child.kill()
        child.wait()


POOR_FIT_CHILD = """
import velmora
observed = ([3400.0 + 100 * k for k in range(40)], [float(k % 3) for k in range(40)])
result = velmora.fit(observed, [("1H", 1, 1, 5, 100)], field_range=(-5, 5), center=1)
print("poor:", result.poor, len(result.poor_reasons))
try:
    velmora.fit(observed, [("1H", 1, 1, 5, 100)], fix=["couplings", "sigma", "center", "scale"])
except ValueError as refused:
    print("refused:", refused)
"""


def test_a_poor_fit_and_a_refused_one_print_nothing():
    done = subprocess.run([sys.executable, "-c", POOR_FIT_CHILD], capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0].startswith("poor: True"), done.stdout
    assert lines[1] == "refused: Nothing to fit: every parameter is fixed.", done.stdout
    assert done.stderr == ""
