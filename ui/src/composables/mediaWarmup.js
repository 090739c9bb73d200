// The web view builds its media pipeline the first time a page opens a media
// source, holding the page's thread meanwhile (WebKitGTK: a second or more).
// The preview window's page does that once while the window is still hidden,
// so the first preview's segments are not held up behind it.
const WARM_TYPE = 'video/mp4; codecs="avc1.640028,mp4a.40.2"';

export function warmMediaPipeline() {
  if (!window.MediaSource) return;
  const video = document.createElement('video');
  video.muted = true;
  const source = new MediaSource();
  const url = URL.createObjectURL(source);
  source.addEventListener(
    'sourceopen',
    () => {
      try {
        if (MediaSource.isTypeSupported(WARM_TYPE)) source.addSourceBuffer(WARM_TYPE);
      } catch {
        // warming only: the preview itself reports what cannot play
      }
      URL.revokeObjectURL(url);
      video.removeAttribute('src');
      video.load();
    },
    { once: true },
  );
  video.src = url;
}
