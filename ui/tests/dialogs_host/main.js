// A bare page hosting the dialogs for the browser tests: window.__host.open(name)
// shows one, its close event is counted, the notices are listed as text.
import { createApp, h, reactive } from 'vue';
import '../../src/style.css';
import { refreshConfig } from '../../src/stores/config.js';
import { noticeStore } from '../../src/stores/notices.js';
import ApiKeysDialog from '../../src/components/dialogs/ApiKeysDialog.vue';
import DenoiseDialog from '../../src/components/dialogs/DenoiseDialog.vue';
import EnvSettingsDialog from '../../src/components/dialogs/EnvSettingsDialog.vue';
import RecognizeDialog from '../../src/components/dialogs/RecognizeDialog.vue';
import SemanticDialog from '../../src/components/dialogs/SemanticDialog.vue';
import SetupGuideDialog from '../../src/components/dialogs/SetupGuideDialog.vue';
import SubStyleDialog from '../../src/components/dialogs/SubStyleDialog.vue';
import UpdateDialogBody from '../../src/components/dialogs/UpdateDialogBody.vue';
import VoiceSettingsDialog from '../../src/components/dialogs/VoiceSettingsDialog.vue';
import WhisperDialog from '../../src/components/dialogs/WhisperDialog.vue';

const dialogs = {
  ApiKeysDialog, DenoiseDialog, EnvSettingsDialog, RecognizeDialog, SemanticDialog, SetupGuideDialog,
  SubStyleDialog, VoiceSettingsDialog, WhisperDialog,
};
const state = reactive({ open: null, closed: 0 });

window.__host = {
  open(name) { state.open = name; },
  closed: () => state.closed,
};

const onClose = () => { state.open = null; state.closed += 1; };

const Host = {
  render() {
    // mounted only while open, as the main window hosts them
    const children = Object.entries(dialogs).map(([name, comp]) => (state.open === name ? h(comp, { open: true, onClose }) : null));
    if (state.open === 'update') children.push(h('div', { class: 'dlg-layer' }, [h('div', { class: 'dlg-box', style: 'width:min(340px,90%)' }, [h(UpdateDialogBody, { onClose })])]));
    children.push(h('ul', { id: 'notices' }, noticeStore.list.map((n) => h('li', { 'data-kind': n.kind, key: n.id }, n.message))));
    return h('div', children);
  },
};

await refreshConfig();
createApp(Host).mount('#app');
window.__hostReady = true;
