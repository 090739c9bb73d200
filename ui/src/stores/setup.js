// The one-click setup of the window. It outlives the dialog that started it:
// closing the environment dialog or the guide leaves it running, its final
// notice still appears, and a reopened dialog shows its progress.
import { reactive } from 'vue';
import { errorText, invoke, listen } from '../bridge.js';
import { err, ok } from './notices.js';
import { runConfigWrite } from './configWrites.js';

export const setupStore = reactive({
  running: false,
  progress: null,
  includeLocal: false,
  // The environment as last detected after a setup ended (dialogs take it over).
  status: null,
});

const FINISH = {
  // The environment dialog: the notice first, then a new detection.
  env: async () => {
    ok('依赖已配置完成');
    await detectAfterSetup();
  },
  // The guide: the new detection first, then the notice.
  guide: async () => {
    await detectAfterSetup();
    ok('配置完成，可以开始出片了');
  },
};

async function detectAfterSetup() {
  try {
    setupStore.status = await invoke('detect_env');
  } catch (e) {
    err(errorText(e));
  }
}

// Starts a setup for the dialog `origin` ("env" or "guide"). Nothing happens
// while one runs. Resolves when it has ended.
export async function startSetup(origin, includeLocal) {
  if (setupStore.running) return;
  setupStore.running = true;
  setupStore.progress = null;
  setupStore.includeLocal = includeLocal;
  const stop = await listen('setup://progress', (payload) => {
    setupStore.progress = payload;
  });
  let failure = null;
  try {
    await runConfigWrite(() => invoke('setup_deps', { includeLocal }));
  } catch (e) {
    failure = e;
  }
  try {
    if (failure === null) await FINISH[origin]();
    else err(`配置失败：${errorText(failure)}`);
  } finally {
    stop();
    setupStore.running = false;
    setupStore.progress = null;
  }
}
