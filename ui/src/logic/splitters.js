// The two splitters of the work area: the left column's width L and the video
// area's height P, in percent, coupled so the picture keeps the video's shape.

export const DEFAULT_LEFT = 50;
export const DEFAULT_PREVIEW = 72;

export function clamp(v) {
  return Math.min(85, Math.max(15, v));
}

const inRange = (v) => v >= 15 && v <= 85;

// A stored value counts only when it is a finite number within 15-85.
export function storedPct(text, fallback) {
  if (text === null || text === undefined || String(text).trim() === '') return fallback;
  const v = Number(text);
  return Number.isFinite(v) && inRange(v) ? v : fallback;
}

// m: {W, H, oh, ov} measured when the drag starts; r: width ÷ height of the video (0 without one).
export function pOfL(L, m, r) {
  return (((L / 100) * m.W - m.oh) / r + m.ov) / m.H * 100;
}

export function lOfP(P, m, r) {
  return ((r * ((P / 100) * m.H - m.ov) + m.oh) / m.W) * 100;
}

const usable = (m, r) => !!m && r > 0 && m.W > 0 && m.H > 0;

// Dragging the vertical splitter to x percent of the work area.
export function dragVertical(x, m, r, current) {
  if (!usable(m, r)) return { L: clamp(x), P: current.P };
  let L = clamp(x);
  let P = pOfL(L, m, r);
  if (!inRange(P)) {
    P = clamp(P);
    L = clamp(lOfP(P, m, r));
  }
  return { L, P };
}

// Dragging the horizontal splitter to y percent of the left column.
export function dragHorizontal(y, m, r, current) {
  if (!usable(m, r)) return { L: current.L, P: clamp(y) };
  let P = clamp(y);
  let L = lOfP(P, m, r);
  if (!inRange(L)) {
    L = clamp(L);
    P = clamp(pOfL(L, m, r));
  }
  return { L, P };
}
