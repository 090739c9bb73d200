// The texts the preview window shows.

export const ARGS_LOST = '预览参数丢失，请关闭本窗口后在主界面重新点「预览」。';
export const PREPARING = '正在准备预览…';
export const MUTED_START = '已静音起播（策略拦截，点击任意处开声）';
export const KEY_HINT = 'ESC 退出 · 空格 暂停/播放 · ← → 快退/快进 5s';
export const LOADING = '正在取这一段的声音…';
export const OVERLAY_TIP = '拖动字幕调上下位置；拖上/下边界改字号（出片按此烧）';
export const EDGE_TIP = '拖动改字号';
export const LINE_PLACEHOLDER = '（点此回主窗编辑这句字幕）';

// Minutes (two digits at least, not wrapped at 60) ":" two-digit seconds, fractions dropped.
export function clockText(seconds) {
  const whole = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  const pad = (n) => String(n).padStart(2, '0');
  return `${pad(Math.floor(whole / 60))}:${pad(whole % 60)}`;
}

// The state of the media stack in one line: {readyState, networkState,
// bufferedEnd (or null), sourceState (or null), errorCode (or null)}.
export function diagnosis({ readyState, networkState, bufferedEnd, sourceState, errorCode }) {
  const buf = bufferedEnd === null || bufferedEnd === undefined ? '0' : bufferedEnd.toFixed(1);
  const base = `rs=${readyState} ns=${networkState} buf=${buf} ms=${sourceState || 'nil'}`;
  return errorCode ? `${base} verr=${errorCode}` : base;
}

export const unsupportedText = (codec) => `当前环境不支持 MSE 播放（${codec}）`;
export const appendFailedText = (index, name, diag, bytes) => `append 失败[段${index}]: ${name} (${diag}, ${bytes}B)`;
export const fetchFailedText = (message) => `段加载失败：${message}`;
export const playRefusedText = (tag, name, diag) => `播放被拒[${tag}]: ${name} (${diag})`;
export const mutedRefusedText = (tag, name) => `播放被拒[${tag}-muted]: ${name}`;
export const elementErrorText = (code, message) => `video 元素错误 code=${code} ${message}`;

// The status at the right of the top line.
export function statusText({ loading, error, diag, status, position, total }) {
  const lead = loading && !error ? '⏳ ' : '';
  return `${lead}${error || diag || status} ${clockText(position)} / ${clockText(total)}`;
}
