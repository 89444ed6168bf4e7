#pragma once
// Matchers of the support library: the defect matcher GrayMatch, the similarity matcher SURF and the
// position finder FindShape.
//
// All three work on 8-bit single-channel pictures (views into larger images are fine) and are held
// by value in the inspection engine, one per detection and ROI slot (FindShape one per detection).
// They are not plain data (they hold OpenCV images) and are never copied byte for byte.
// Nothing here throws: bad input (wrong size or type, empty images) makes a call fail with false,
// and an OpenCV error inside a call is caught and reported the same way.
#include <opencv2/core.hpp>

#include <vector>

// Finds defect pixels in a region by comparing it with its good pictures.
//
// Training builds, pixel by pixel, the band of grey levels seen on the good pictures (each picture
// first brought to the lighting of the first one: brightness and, within limits, contrast, fitted
// on the region's locally flat pixels). The band is widened to the lowest and highest level in a
// small neighbourhood (at the region's edge including the picture around it, when the good picture
// is a view into a larger one), so a picture that sits a fraction of a pixel off, or vibrates, does
// not show edges as defects. A pixel of a new picture is a defect pixel when, brought to the same
// lighting, it lies more than the sensitivity outside its band; a pixel the camera clipped at white
// is never a dark defect, one clipped at black never a bright one. Match is not re-entrant (one
// matcher serves one thread, the GUI's).
class GrayMatch {
public:
    bool IsValid() const { return m_valid; }
    // Back to untrained; forgets the mask and the good pictures.
    void Clear();
    // Starts a matcher for a region of w x h pixels. `mask` is 8-bit, w x h, non-zero for the pixels
    // that are judged. `flags` is reserved (0). False when the mask does not fit.
    bool Create(int w, int h, const cv::Mat& mask, int flags);
    // Adds one good picture of the region (8-bit, w x h). The picture is consumed before the call
    // returns, so the caller may reuse its buffer at once.
    bool AddTemp(const cv::Mat& crop);
    // Finishes training.
    //   sensitivity: grey levels outside the band that make a defect pixel (0..255);
    //   amplify:     differences are multiplied by (1 + amplify) before the comparison (0..4);
    //   tolerance:   neighbourhood tolerance in hundredths of a pixel (100 = one pixel around);
    //   maxGain:     the largest contrast change between pictures that is put down to lighting, in
    //                hundredths (150: up to 1.5 times brighter or darker contrast).
    // The matcher is valid afterwards when it has at least one good picture and one pixel to judge.
    bool Train(int sensitivity, int amplify, int tolerance, int maxGain);
    // Writes the binary difference image of `crop` (8-bit, w x h) into `out`: 255 where the pixel is
    // judged and is a defect pixel, 0 everywhere else. `out` keeps its buffer when it already is an
    // 8-bit w x h image (a view is fine), else it is made so. Returns the number of defect pixels, or
    // -1 when the matcher is not valid or the crop does not fit (out is then all 0 if it fits).
    int Match(const cv::Mat& crop, cv::Mat& out) const;

    int Width() const { return m_w; }
    int Height() const { return m_h; }
    int TempCount() const { return m_count; }

private:
    bool m_valid = false;
    int m_w = 0;
    int m_h = 0;
    int m_count = 0;
    cv::Mat m_mask;      // 8U, 255 = judged
    cv::Mat m_min;       // lowest normalised level seen per pixel, with a margin around the region
    cv::Mat m_max;       // highest
    cv::Mat m_lo;        // band after the neighbourhood tolerance (the region's pixels)
    cv::Mat m_hi;
    int m_margin = 0;       // levels outside the band that make a defect pixel
    bool m_never = false;   // the sensitivity finds nothing
    bool m_whole = false;   // every pixel of the region is judged (a plain rectangle)
    // Where the lighting of a picture is measured (a sample of the judged pixels at which the first
    // good picture, the reference lighting, is locally flat), and the reference's levels there.
    std::vector<cv::Point> m_lightAt;
    std::vector<uchar> m_lightLevel;
    int m_sensitivity = 0;
    int m_amplify = 0;
    int m_maxGain = 150;
};

// Similarity of a region with its good pictures, as a score from 0 to 100.
//
// The score is the zero-mean normalised cross-correlation over the judged pixels (blind to the
// brightness and contrast of the lighting), the best over the good pictures and over small shifts.
// A good picture without contrast makes the correlation meaningless (noise against noise): such a
// picture is compared by the spread of the level differences instead, so a flat surface that stays
// flat scores high and one that gains structure (an object) scores low.
class SURF {
public:
    bool IsValid() const { return m_valid; }
    void Clear();
    // Starts a matcher for w x h pixels; `mask` (8-bit, w x h) non-zero for the judged pixels.
    bool Create(int w, int h, const cv::Mat& mask);
    // Adds one good picture (8-bit, w x h).
    //   shift:       the search reaches this many pixels in every direction (0..4);
    //   minContrast: pictures whose standard deviation is below minContrast / 10 grey levels are
    //                treated as flat;
    //   minScore:    the ROI's minimum score; kept for the caller, not used by the score itself.
    bool AddTemp(const cv::Mat& crop, int shift, int minContrast, int minScore);
    // Finishes training (the four values are reserved, 0). Valid with at least one good picture and
    // at least a few judged pixels.
    bool Train(int a, int b, int c, int d);
    // Score of `crop` (8-bit, w x h) from 0 to 100; writes into `out` (made 8-bit w x h when it is
    // not) 255 at the judged pixels that differ clearly from the best-matching good picture, 0
    // elsewhere. An invalid matcher or a crop that does not fit scores 0.
    float Match(const cv::Mat& crop, cv::Mat& out) const;

    int MinScore() const { return m_minScore; }
    int TempCount() const { return int(m_temps.size()); }

private:
    struct Temp {
        cv::Mat img;  // CV_32F
        bool flat = false;
    };
    bool m_valid = false;
    int m_w = 0;
    int m_h = 0;
    int m_shift = 1;
    int m_minContrast = 50;
    int m_minScore = 0;
    cv::Mat m_mask;
    std::vector<Temp> m_temps;
};

// Finds a trained target (a patch of the reference template) in a search picture, by position and,
// when asked, by turn.
//
// The search runs coarse to fine over an image pyramid: every position (and every turn in the
// range) on a small copy of the picture, then a few candidates refined level by level on sample
// points of strong gradient, with the zero-mean normalised cross-correlation as the measure, so
// lighting changes in brightness and contrast do not move the result.
class FindShape {
public:
    // 1 once a target is trained; the engine sets it to 0 to mark the finder untrained.
    int valid = 0;

    bool IsValid() const { return valid != 0; }
    void Clear();
    // Trains the target.
    //   templ:      8-bit picture of the target (a view into the reference template is fine);
    //   angleStep:  turn step in degrees at the coarsest level, 0.0 = chosen from the target's size;
    //   levels:     pyramid levels above full size, 0 = chosen from the target's size;
    //   angleRange: the target may be turned by up to this many degrees either way (0 = no turn);
    //   cx, cy:     the target's centre in the image (the centre pixel of templ is (w / 2, h / 2));
    //   subPixel:   reserved (false);
    //   maskOn:     value of the mask pixels that belong to the target;
    //   mask:       8-bit, the size of templ (empty: every pixel belongs to the target);
    //   leastMatch: least correlation, in hundredths, that counts as found (1..100);
    //   flags:      reserved (0).
    // False (and not valid) for a target smaller than 8 x 8 pixels, without contrast, or whose mask
    // does not fit.
    bool CreateShape(const cv::Mat& templ, double angleStep, int levels, int angleRange, int cx, int cy,
                     bool subPixel, int maskOn, cv::Mat mask, int leastMatch, int flags);
    // Searches `search` (8-bit, at least the target's size) for the target. On success x and y are
    // the target's trained centre minus the position where the centre was found in `search`: with
    // (sx, sy) the place of `search` in the image, (x - sx, y - sy) is the shift that moves the work
    // image back onto the template. `score` is the correlation found (0..1). `angle` is the turn,
    // in degrees, counter-clockwise as shown positive (the sense of cv::getRotationMatrix2D and of
    // TransformImage), that brings the picture back onto the template once it is shifted: the
    // opposite of the target's own turn in the picture. False when the target is not trained, the
    // picture does not fit, or the best correlation stays below the least match. Not re-entrant:
    // one finder is used by one thread (the GUI's).
    //
    // A target that cannot tell a turn (its correlation stays flat over the turns, as that of a
    // round bolt head does) reports no turn (angle 0): a turn made of noise would move the regions
    // far from the target off their places.
    bool Find(const cv::Mat& search, int flags, int& x, int& y, double& score, double& angle) const;

    // What a search found, before the shift is rounded to whole pixels.
    struct Found {
        int x = 0, y = 0;          // as Find's x and y
        double fx = 0, fy = 0;     // the same with their fractions
        double score = 0;
        double angle = 0;
        bool turnKnown = false;    // the target tells its turn (false without a turn range)
    };
    bool Find(const cv::Mat& search, int flags, Found& found) const;

    int Levels() const { return int(m_levels.size()) - 1; }
    int AngleRange() const { return m_angleRange; }
    double LeastMatch() const { return m_leastMatch; }
    int CentreX() const { return m_cx; }
    int CentreY() const { return m_cy; }

private:
    struct Level {
        cv::Mat img;                        // target at this level (8U)
        cv::Mat mask;                       // 255 = pixel wholly inside the target
        std::vector<cv::Point2f> offsets;   // sample points relative to the target centre
        std::vector<float> values;          // target levels at the sample points, zero mean
        double norm = 0;                    // sqrt of the sum of squares of values
        double sumValues = 0, sumSquares = 0;  // of values, added in their order
        float reach = 0;                    // the farthest sample point from the centre, turned or not
    };
    struct Turned {
        double angle = 0;
        cv::Mat img;          // outside the target: the target's mean level
        cv::Point2d centre;   // the target centre inside img
    };
    struct Candidate {
        double x = 0, y = 0;  // target centre in the level's coordinates
        double angle = 0;
        double score = -2;
    };

    // The sample points turned last, kept while the place alone changes.
    struct TurnCache {
        int level = -1;
        double angle = 0;
        std::vector<cv::Point2f> offsets;
    };

    void TurnOffsets(int level, double angle, std::vector<cv::Point2f>& out) const;
    // With `every` > 1, every so many sample points only, for a quick look.
    double ScoreAt(const cv::Mat& img, int level, const std::vector<cv::Point2f>& turned, double cx, double cy,
                   int every = 1) const;
    double SampleScore(const std::vector<cv::Mat>& pyr, int level, double cx, double cy, double angle,
                       TurnCache* cache = nullptr) const;
    Candidate Refine(const std::vector<cv::Mat>& pyr, int level, const Candidate& from, int reach,
                     double angleStep, int angleSpan) const;
    Candidate Polish(const std::vector<cv::Mat>& pyr, const Candidate& from, double angleStep) const;
    bool TurnTold(const std::vector<cv::Mat>& pyr, const Candidate& at) const;

    std::vector<Level> m_levels;   // 0 = full size
    mutable std::vector<cv::Mat> m_pyramid;  // the search picture's levels, reused by Find
    std::vector<Turned> m_turned;  // turned copies of the coarsest level
    int m_w = 0;
    int m_h = 0;
    int m_cx = 0;
    int m_cy = 0;
    int m_angleRange = 0;
    double m_topStep = 0;  // turn step at the coarsest level
    double m_turnProbe = 0;  // turn (degrees) that moves the full-size samples one pixel on average
    double m_leastMatch = 0.05;
};
