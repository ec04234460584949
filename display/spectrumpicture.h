#pragma once
// The picture of one Calculate: white background, lime frame around the data bounds, the
// calculated spectrum in blue and, when switched on, the observed spectrum in red.

#include "observed/observedspectrum.h"
#include "display/plottransform.h"
#include "engine/spectrum.h"

#include <QImage>
#include <QSize>

#include <vector>

class QPainter;

namespace velmora {

// A point of the observed curve in the calculated spectrum's axes: field (gauss), intensity.
struct CurvePoint {
    double x;
    double y;
};

// The index of the centre point actually used: obsCenter brought into 1..nobs, so a value typed
// into Obs_Center beyond the stored points centres on the nearest end point. nobs must be >= 1.
int usableCenter(const ObservedSpectrum& observed, int obsCenter);

// The observed points 1..nobs shifted and scaled by the overlay controls:
// X_k = x_obs[k] - (Field_Fine + x_obs[centre]), Y_k = Y_scale * y_obs[k] / 100 + Y_offset,
// in extended precision, stored as doubles. Empty when nothing is stored.
std::vector<CurvePoint> observedCurve(const ObservedSpectrum& observed, const Overlay& overlay);

// Everything one picture reads.
struct PictureInput {
    PlotWindow window;
    const Spectrum* spectrum = nullptr;
    const ObservedSpectrum* observed = nullptr;  // may be null: nothing observed
    int obsDisp = 0;                             // Obs_Disp: the overlay is drawn only at 1
    Overlay overlay;
};

// The observed curve is drawn when more than one point is stored and Obs_Disp is exactly 1.
bool observedShown(const ObservedSpectrum& observed, int obsDisp);
bool observedShown(const PictureInput& input);

// Paints the picture for a box of the given size, from the painter's origin, on any device
// (an image for the screen and PNG files, an SVG generator). A window that cannot be mapped (a
// margin of -100 or below typed into Y_Margin) gives the white background alone.
void paintPicture(QPainter& painter, QSize size, const PictureInput& input);
// The same picture as an image of that size; a null image for an empty size.
QImage drawPicture(QSize size, const PictureInput& input);

}  // namespace velmora
