// Small text forms shared by the main window's parts.

// The file name of a path: the text after the last "/" or "\".
export function fileName(path) {
  const text = String(path ?? '');
  return text.slice(Math.max(text.lastIndexOf('/'), text.lastIndexOf('\\')) + 1);
}

// Minutes, ":" and two-digit seconds; anything not a finite positive number counts as 0.
export function minSec(seconds) {
  const s = Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0;
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

// "1920×1080 · 62:05 · 30fps"; empty without a video.
export function videoInfoText(info) {
  if (!info) return '';
  let text = `${info.width}×${info.height} · ${minSec(info.duration)}`;
  if (Number.isFinite(info.fps) && info.fps > 0) text += ` · ${Math.round(info.fps)}fps`;
  return text;
}
