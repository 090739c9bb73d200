// The recent-files list after opening a path: it first, no repeats, at most 10.
export function withRecent(path, list) {
  const rest = (Array.isArray(list) ? list : []).filter((p) => p !== path);
  return [path, ...rest].slice(0, 10);
}
