// File drops on the load bar: which files count as videos, which zone a point
// falls in, and what a drop does.

const DROP_VIDEO = /\.(mp4|mov|mkv|avi|m4v|webm|flv)$/i;

export const ZONE_NAMES = ['manual', 'original', 'clone'];

export function videosOf(paths) {
  return (paths || []).filter((p) => DROP_VIDEO.test(String(p)));
}

function inside(rect, x, y) {
  return !!rect && x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
}

// zones: [{name, rect: {left, right, top, bottom} | null}] in ZONE_NAMES order.
// The shell may report the point in device pixels; the second try divides by the ratio.
export function zoneAt(zones, point, dpr) {
  const find = (x, y) => zones.find((z) => inside(z.rect, x, y))?.name ?? null;
  const hit = find(point.x, point.y);
  if (hit) return hit;
  const ratio = Number(dpr) > 0 ? Number(dpr) : 1;
  return find(point.x / ratio, point.y / ratio);
}

// The diagnostic line logged for every drop.
export function dropDiagnostic({ point, width, height, dpr, zones, hit }) {
  const r = Math.round;
  const zoneText = zones
    .map((z) => (z.rect ? `${z.name}[${r(z.rect.left)}-${r(z.rect.right)}]` : z.name))
    .join(' ');
  return `🔧拖放: 落点=(${r(point.x)},${r(point.y)}) 窗=${r(width)}×${r(height)} dpr=${dpr} | ${zoneText} | 命中="${hit ?? ''}"`;
}

// What a drop of these paths on this zone does:
// {kind: 'none'} (no video: hint), {kind: 'queue', mode, videos}, {kind: 'refuseAi', reason, count},
// {kind: 'refuseMany', count}, {kind: 'load', path}.
export function dropAction(zone, paths, aiReason) {
  const videos = videosOf(paths);
  if (videos.length === 0) return { kind: 'none' };
  if (zone === 'original') return { kind: 'queue', mode: 'original', videos };
  if (zone === 'clone') {
    if (aiReason) return { kind: 'refuseAi', reason: aiReason, count: videos.length };
    return { kind: 'queue', mode: 'clone', videos };
  }
  if (videos.length > 1) return { kind: 'refuseMany', count: videos.length };
  return { kind: 'load', path: videos[0] };
}
