#pragma once

#include <QBrush>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QRgb>

#include <memory>
#include <vector>

class QPainter;

namespace velto {

// The radial profile of a filled disc blurred by a Gaussian: coverage at evenly spaced distances
// from the centre, out to where it fades below 8 bits (radius + 3 sigma).
struct BlurProfile {
    double radius = 0;
    double sigma = 0;
    double extent = 0;              // outer radius of the gradient
    std::vector<double> positions;  // 0..1, share of extent
    std::vector<double> coverage;   // 0..1 at each position
};

inline constexpr int blurProfileStops = 48;

// Computed once per (radius, sigma) and kept in a small cache.
std::shared_ptr<const BlurProfile> blurredDisc(double radius, double sigma);

// Stops of `colour` at `alpha` (0..1) times the profile's coverage, for a radial gradient whose
// radius is the profile's extent.
QGradientStops blurStops(const BlurProfile &profile, QRgb colour, double alpha);

struct BlurField;

// One blurred disc on the screen (the orb's halo, the astronaut's glow): fills a disc of `radius`
// at `centre` in `colour` at `alpha`, softened by a Gaussian of `sigma`. The disc is rendered per
// size, device pixel ratio and alpha (in steps of 1/256) into a dithered sprite, kept for its next
// paint: a blurred disc costs one image blend per paint. A breathing glow steps through its levels
// in a cycle no small cache would hold, so only the latest is kept, and the next level is
// rendered into its pixels.
class BlurredDisc {
public:
    void paint(QPainter &painter, QPointF centre, double radius, double sigma, QRgb colour, double alpha);

private:
    double m_radius = 0;
    double m_sigma = 0;
    QRgb m_colour = 0;
    qreal m_dpr = 0;
    int m_level = -1;
    QImage m_image;
    std::vector<float> m_row;  // a row of the field, unfolded, reused by each new level
    std::shared_ptr<const BlurField> m_field;  // kept while the sprite is, for the next level
};

// The alpha step BlurredDisc draws `alpha` at; two alphas of one step give the same pixels.
int blurredDiscLevel(double alpha);

// The square BlurredDisc may touch for a disc of `radius` and `sigma` at `centre`.
QRectF blurredDiscBounds(QPointF centre, double radius, double sigma);

// Coverage of a disc of `radius` blurred with `sigma` at distance `rho` from its centre.
double blurredDiscCoverage(double radius, double sigma, double rho);

} // namespace velto
