"""Python's keywords for the detection (harmonic, modulation, phase), the field axis and the units
of couplings and widths."""

import numpy as np
import pytest

import velmora

NITROGEN = [("14N", 2, 1, 15.3, 100)]
SINGLET = [("1H", 1, 1, 0, 100)]


def b0(g, ghz):
    """h nu / (g muB) in gauss (CODATA 2018)."""
    return 6.62607015e-34 * ghz * 1e9 / (g * 9.2740100783e-24) * 1e4


def engine_b0(ghz):
    """B0 of g = 2.0023 as the calculation takes it: the absolute field less the relative one."""
    absolute = velmora.simulate(SINGLET, mw_freq=ghz)[0]
    relative = velmora.simulate(SINGLET, mw_freq=ghz, field="relative")[0]
    return absolute[0] - relative[0]


def mhz_per_gauss():
    """g muB / h for g = 1 in MHz per gauss, from the calculation's own constants."""
    return 9.8e3 / (2.0023 * engine_b0(9.8))


@pytest.mark.parametrize("keywords", [
    dict(harmonic=0), dict(harmonic=2), dict(mod_amp=0.5), dict(harmonic=2, mod_amp=3.5), dict(phase=-30),
    dict(mod_amp="0.5", phase="12.5"), dict(field="relative"), dict(field_unit="mT"), dict(coupling_unit="G"),
    dict(coupling_unit="MHz"), dict(width_unit="own"), dict(width_unit="fwhm"), dict(width_unit="pp"),
    dict(mw_freq=9.5, field="absolute", field_unit="mT"),
], ids=repr)
def test_each_keyword_is_accepted(keywords):
    field, intensity = velmora.simulate(NITROGEN, **keywords)
    assert len(field) == 2001 and len(intensity) == 2001
    assert intensity.max() == 100


@pytest.mark.parametrize("keywords,message", [
    (dict(harmonic=3), r"^The harmonic must be 0 \(absorption\), 1 or 2 \(first or second derivative\), not 3\.$"),
    (dict(harmonic=1.0), r"^harmonic needs 0 \(absorption\), 1 or 2 \(first or second derivative\)$"),
    (dict(harmonic=2**70), r"^harmonic needs 0 \(absorption\), 1 or 2"),
    (dict(harmonic=0, mod_amp=1), r"^Field modulation needs a harmonic of 1 or 2"),
    (dict(mod_amp=-1), r"^'-1' is not a valid modulation amplitude \(peak to peak, gauss, 0 or above\)\.$"),
    (dict(mod_amp="wide"), r"^mod_amp needs the peak-to-peak modulation amplitude in gauss, 0 or above$"),
    (dict(phase=400), r"^'400' is not a valid detection phase \(degrees, -360 to 360\)\.$"),
    (dict(phase=True), r"^phase needs the detection phase in degrees, -360 to 360$"),
    (dict(field="absolute"), r"^The absolute field needs a microwave frequency\.$"),
    (dict(field="centre"), r'^field needs "relative" or "absolute"$'),
    (dict(field_unit="T"), r'^field_unit needs "G" or "mT"$'),
    (dict(field_unit=1), r'^field_unit needs "G" or "mT"$'),
    (dict(coupling_unit="mT"), r'^coupling_unit needs "G" or "MHz"$'),
    (dict(width_unit="hwhm"), r'^width_unit needs "own" \(sigma and the half width gamma\), "fwhm"'),
], ids=repr)
def test_each_keyword_is_refused_with_the_programs_message(keywords, message):
    with pytest.raises(ValueError, match=message):
        velmora.simulate(NITROGEN, **keywords)


def test_classic_calls_are_unchanged_by_the_defaults_spelled_out():
    field, intensity = velmora.simulate(NITROGEN, sigma=0.5)
    spelled = velmora.simulate(NITROGEN, sigma=0.5, harmonic=1, mod_amp=0, phase=0, field="relative",
                               field_unit="G", coupling_unit="G", width_unit="own")
    np.testing.assert_array_equal(spelled[0], field)
    np.testing.assert_array_equal(spelled[1], intensity)


@pytest.mark.parametrize("g", [2.0023, 2.0060])
def test_couplings_in_mhz_give_the_table_in_gauss_of_the_species_g(g):
    megahertz = [("14N", 2, 1, 43.7, 100), ("1H", 1, 2, 9.1, 100)]
    per_gauss = mhz_per_gauss()
    assert per_gauss == pytest.approx(1.39962449361, rel=1e-8)
    gauss = [row[:3] + (row[3] / (g * per_gauss),) + row[4:] for row in megahertz]
    given = dict(mw_freq=9.5, field="relative", sigma=0.3)
    from_mhz = velmora.simulate(species=[{"table": megahertz, "g": g}], coupling_unit="MHz", **given)
    from_gauss = velmora.simulate(species=[{"table": gauss, "g": g}], **given)
    np.testing.assert_allclose(from_mhz[0], from_gauss[0], rtol=0, atol=1e-9)
    np.testing.assert_allclose(from_mhz[1], from_gauss[1], rtol=0, atol=1e-7)
    # Without a frequency the free electron's g converts them.
    plain = velmora.sticks(megahertz, coupling_unit="MHz", order="first")
    assert plain[0][-1] == pytest.approx((43.7 + 9.1) / (2.0023 * per_gauss), abs=0.005)


def test_couplings_in_mhz_are_refused_for_a_table_file(tmp_path):
    path = tmp_path / "t.tsv"
    path.write_text("\t".join(velmora.HEADINGS) + "\n1\t14N\t2\t1\t15.3\t100\n")
    with pytest.raises(ValueError, match=r'^coupling_unit "MHz" needs tables given as rows'):
        velmora.simulate(str(path), coupling_unit="MHz")


def test_the_absolute_field_is_the_relative_one_plus_b0_in_gauss_or_millitesla():
    centre = engine_b0(9.8)
    assert centre == pytest.approx(b0(2.0023, 9.8), rel=1e-8)
    relative = velmora.simulate(NITROGEN, mw_freq=9.8, field="relative")
    absolute = velmora.simulate(NITROGEN, mw_freq=9.8)
    millitesla = velmora.simulate(NITROGEN, mw_freq=9.8, field_unit="mT")
    np.testing.assert_array_equal(absolute[1], relative[1])
    np.testing.assert_allclose(absolute[0], relative[0] + centre, rtol=0, atol=1e-9)
    np.testing.assert_allclose(millitesla[0], absolute[0] / 10, rtol=1e-15)
    sticks_relative = velmora.sticks(NITROGEN, mw_freq=9.8, field="relative")
    sticks_absolute = velmora.sticks(NITROGEN, mw_freq=9.8)
    np.testing.assert_allclose(sticks_absolute[0], sticks_relative[0] + centre, rtol=0, atol=1e-9)
    # Relative fields in millitesla without a frequency.
    field, _ = velmora.simulate(NITROGEN, field_unit="mT")
    np.testing.assert_allclose(field, velmora.simulate(NITROGEN)[0] / 10, rtol=1e-15)


@pytest.mark.parametrize("field_range,axis", [
    ((3480, 3500), {}),
    ((348, 350), dict(field_unit="mT")),
])
def test_a_field_range_is_given_on_the_axis_of_the_result(field_range, axis):
    centre = engine_b0(9.8)
    field, intensity = velmora.simulate(NITROGEN, mw_freq=9.8, field_range=field_range, **axis)
    assert field[0] == pytest.approx(field_range[0], abs=1e-9)
    assert field[-1] == pytest.approx(field_range[1], abs=1e-9)
    relative = velmora.simulate(NITROGEN, mw_freq=9.8, field="relative", field_range=(3480 - centre, 3500 - centre))
    np.testing.assert_allclose(intensity, relative[1], rtol=0, atol=1e-9)


def half_maximum_width(field, intensity):
    """The full width at half maximum of one line, the crossings interpolated."""
    top = int(np.argmax(intensity))
    half = intensity[top] / 2

    def crossing(indices):
        for i, j in zip(indices, indices[1:]):
            if intensity[j] < half <= intensity[i]:
                return field[i] + (half - intensity[i]) * (field[j] - field[i]) / (intensity[j] - intensity[i])
        raise AssertionError("no crossing")

    return crossing(list(range(top, len(field)))) - crossing(list(range(top, -1, -1)))


def peak_to_peak_width(field, intensity):
    return abs(field[int(np.argmin(intensity))] - field[int(np.argmax(intensity))])


@pytest.mark.parametrize("width_unit,harmonic,measured,tolerance", [
    ("fwhm", 0, half_maximum_width, 1e-4),
    ("pp", 1, peak_to_peak_width, 0.004),
])
@pytest.mark.parametrize("shape", ["gaussian", "lorentzian"])
def test_a_width_in_a_convention_is_the_width_of_the_calculated_line(width_unit, harmonic, measured, tolerance,
                                                                      shape):
    width = 1.7
    widths = dict(sigma=width) if shape == "gaussian" else dict(shape="lorentzian", gamma=width)
    field, intensity = velmora.simulate(SINGLET, harmonic=harmonic, width_unit=width_unit, field_range=(-10, 10),
                                        points=10000, **widths)
    assert measured(field, intensity) == pytest.approx(width, abs=tolerance)


def test_a_fit_frees_the_modulation_and_the_phase_and_reports_widths_in_the_convention():
    truth = dict(sigma=1.2, width_unit="fwhm", harmonic=2, mod_amp=0.8, phase=15)
    field, intensity = velmora.simulate(NITROGEN, field_range=(-30, 30), points=4000, **truth)
    # A dispersion shifts the normalised observed spectrum: the offset is freed with the phase.
    result = velmora.fit((field + 3480, intensity), NITROGEN, sigma=1.3, width_unit="fwhm", harmonic=2,
                         mod_amp=0.5, phase=0, free=["mod-amp", "phase", "offset"])
    assert not result.poor, result.poor_reasons
    assert result.value("mod-amp")["value"] == pytest.approx(0.8, abs=0.01)
    assert result.value("phase")["value"] == pytest.approx(15, abs=0.1)
    assert result.value("sigma")["start"] == pytest.approx(1.3, rel=1e-12)
    assert result.value("sigma")["value"] == pytest.approx(1.2, abs=0.01)
    assert result.model["sigma"] == pytest.approx(result.value("sigma")["value"], rel=1e-12)
    assert (result.model["harmonic"], result.model["mod_amp"]) == (2, result.value("mod-amp")["value"])


def test_a_fit_refuses_a_detection_name_the_model_lacks():
    field, intensity = velmora.simulate(NITROGEN)
    with pytest.raises(ValueError, match="mod-amp"):
        velmora.fit((field + 3480, intensity), NITROGEN, harmonic=0, free="mod-amp")


def test_a_phase_error_is_fitted_from_the_plain_first_derivative_by_naming_it():
    field, intensity = velmora.simulate(NITROGEN, sigma=0.5, phase=8, field_range=(-30, 30), points=4000)
    result = velmora.fit((field + 3480, intensity), NITROGEN, sigma=0.5, free=["phase", "offset"])
    assert not result.poor, result.poor_reasons
    assert result.value("phase")["value"] == pytest.approx(8, abs=0.05)
    names = [v["name"] for v in velmora.fit((field + 3480, intensity), NITROGEN, sigma=0.5).values]
    assert "phase" not in names and "mod-amp" not in names
