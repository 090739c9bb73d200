import { createApp } from 'vue';
import './style.css';
import App from './App.vue';
import PreviewWindow from './PreviewWindow.vue';
import { getCurrentWindow, invoke } from './bridge.js';
import { flushPendingSave } from './stores/editorLink.js';

// Each window loads the same page; its label decides which interface mounts.
function isPreviewWindow(win) {
  if (win.label === 'preview') return true;
  return new URLSearchParams(window.location.search).get('view') === 'preview';
}

const win = getCurrentWindow();
const preview = isPreviewWindow(win);
if (!preview) {
  // Closing the main window ends the program; the close is not prevented.
  // An edit still waiting for its autosave is written first.
  win.onCloseRequested(async () => {
    await flushPendingSave().catch(() => {});
    invoke('quit_app').catch(() => {});
  });
}
createApp(preview ? PreviewWindow : App).mount('#app');
