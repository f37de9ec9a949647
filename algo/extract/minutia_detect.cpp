// Minutia detection: crossing-number scan of the ridge skeleton over the
// blocks surrounded by foreground, with the direction of each ending and
// bifurcation taken from short ridge traces.
#include "extract/skeleton.h"

using skel::Image;

namespace {

constexpr int kDetectMinBranch = 4;
constexpr int kDetectMaxBranch = 10;

// Branch traces without the spur test: three steps whatever they meet, then
// on through plain ridge, at most kDetectMaxBranch steps a branch.
constexpr skel::ForkTrace kNeighbourTrace{kDetectMaxBranch, 1 << 30, 3};
constexpr int kNeighbourTrail = 3 * kDetectMaxBranch;

// Direction of a bifurcation at (x, y), or -1.  A fork with two dead-end
// stubs of at most 3 pixels and one long branch is a spur on a ridge
// ending: it becomes an ending (*type = 1) and the stubs are removed.
int fork_dir(const Image& img, int x, int y, uint8_t* type) {
    *type = 2;
    skel::TrailBuf<skel::fork_trail_room(kDetectMaxBranch)> buf;
    const skel::Trail t = buf.trail();
    skel::Branch br[3];
    uint8_t dirs[3], lengths[3];
    bool spur = skel::fork_dirs240(img, x, y, kDetectMinBranch, kDetectMaxBranch, t, br, dirs,
                                   lengths);
    if (!spur) {
        int shorts = 0, longIdx = -1;
        for (int k = 0; k < 3; ++k) {
            if (lengths[k] <= 3)
                ++shorts;
            else if (br[k].steps == kDetectMaxBranch)
                longIdx = k;
        }
        if (shorts == 2 && longIdx >= 0) {
            *type = 1;
            skel::restore(img, t, br[longIdx].from, br[longIdx].to);
            img.at(x, y) = 0;
            return dirs[longIdx];
        }
    }
    skel::restore(img, t, 0, *t.n);
    return (dirs[0] != 255 && dirs[1] != 255 && dirs[2] != 255) ? dirs[0] : -1;
}

}  // namespace

extern "C" int CalForkDir_New(uint8_t* img, int width, int height, int y, int x, uint8_t* type,
                              void*) {
    if (!img || !type) return -1;
    return fork_dir(Image{img, width, height}, x, y, type);
}

extern "C" int ExtraTzd_New(uint8_t* skeleton, const uint8_t*, int width, int height,
                            const uint8_t* dirMap, TzdList* list, void*) {
    if (!skeleton || !dirMap || !list) return 0;
    const Image img{skeleton, width, height};
    const int W = width / 3 - 1, H = height / 3 - 1;
    uint32_t count = 0;
    for (int by = 1; by <= H - 2; ++by) {
        for (int bx = 1; bx <= W - 2; ++bx) {
            bool surrounded = true;
            for (int j = by - 1; j <= by + 1 && surrounded; ++j)
                for (int i = bx - 1; i <= bx + 1; ++i)
                    if (dirMap[j * W + i] & 0x80) {
                        surrounded = false;
                        break;
                    }
            if (!surrounded) continue;
            for (int y = 3 * by + 1; y <= 3 * by + 3; ++y) {
                for (int x = 3 * bx + 1; x <= 3 * bx + 3; ++x) {
                    if (!img.ridge(x, y)) continue;
                    uint8_t code;
                    const int c = skel::crossing(img, x, y, &code);
                    uint8_t type;
                    int dir;
                    if (c == 1) {
                        type = 1;
                        dir = CalLineDir_New(skeleton, width, height, y, x, nullptr);
                    } else if (c == 3) {
                        dir = fork_dir(img, x, y, &type);
                    } else {
                        continue;
                    }
                    if (dir < 0) continue;
                    if (count == TZD_LIST_CAPACITY) goto done;
                    TzdPoint& p = list->points[count++];
                    p.x = static_cast<int16_t>(x);
                    p.y = static_cast<int16_t>(y);
                    p.type = type;
                    p.dir240 = static_cast<uint8_t>(dir);
                }
            }
        }
    }
done:
    list->count = count;
    return static_cast<int>(count);
}

extern "C" void GetForkNeighbourPoint_New(uint8_t* img, int width, int height, int y, int x,
                                          uint8_t lengths[3], int* rows, int* cols, int* n) {
    if (!img || !lengths || !rows || !cols || !n) return;
    skel::Branch br[3];
    skel::trace_fork(Image{img, width, height}, x, y, kNeighbourTrace,
                     skel::Trail{rows, cols, n, *n + kNeighbourTrail}, br);
    for (int k = 0; k < 3; ++k) lengths[k] = static_cast<uint8_t>(br[k].steps);
}

// A bifurcation of the skeleton whose one branch runs over background of
// the binary image (0 ridge) is a ridge ending that the skeleton joined to a
// neighbouring ridge: the branch is erased up to where its trace stopped,
// which becomes the ending.  The branch's pixels after the fork and its end
// pixel are tested.  -1 when not exactly one branch runs over background,
// -2 when the new ending has no direction; the skeleton and *x, *y are then
// left as they were.
extern "C" int LastCheckFork_New(const uint8_t* image, uint8_t* skeleton, int width, int height, int* y,
                                 int* x, void*) {
    if (!image || !skeleton || !y || !x) return -1;
    const Image img{skeleton, width, height};
    const int fx = *x, fy = *y;
    if (!img.inner(fx, fy) || !img.ridge(fx, fy)) return -1;
    skel::TrailBuf<kNeighbourTrail> buf;
    const skel::Trail t = buf.trail();
    skel::Branch br[3];
    skel::trace_fork(img, fx, fy, kNeighbourTrace, t, br);
    skel::restore(img, t, 0, *t.n);

    auto background = [&](int px, int py) { return image[static_cast<long>(py) * width + px] != 0; };
    int found = -1, qualifying = 0;
    for (int k = 0; k < 3; ++k) {
        const skel::Branch& b = br[k];
        if (b.steps == 0) continue;
        bool over = background(b.ex, b.ey);
        for (int i = b.from + 1; i < b.to && !over; ++i) over = background(t.cols[i], t.rows[i]);
        if (over) {
            found = k;
            ++qualifying;
        }
    }
    if (qualifying != 1) return -1;

    const skel::Branch& b = br[found];
    for (int i = b.from + 1; i < b.to; ++i) img.at(t.cols[i], t.rows[i]) = 255;
    const int dir = CalLineDir_New(skeleton, width, height, b.ey, b.ex, nullptr);
    if (dir < 0) {
        skel::restore(img, t, b.from + 1, b.to);
        return -2;
    }
    *x = b.ex;
    *y = b.ey;
    return dir;
}
