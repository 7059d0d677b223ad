// The Settings dialog: window behaviour, AI assist (settings_ai.js) and privacy.
import { $, setText } from '../kit/dom.js';
import { setMessage } from '../kit/message.js';
import { invoke } from '../core/bridge.js';
import { createModal } from '../kit/modal.js';
import { wireTabList, markSelected } from '../kit/tabs.js';
import { installLinkRouter } from './help.js';
import { buildAiPane, loadAiStatus } from './settings_ai.js';

let modal = null;

function settingsTabs() { return [...document.querySelectorAll('.settings-tab')]; }

function selectSettingsPane(key) {
  markSelected(settingsTabs(), settingsTabs().find((t) => t.dataset.pane === key) || null);
  for (const pane of document.querySelectorAll('.settings-pane')) pane.hidden = pane.id !== `pane-${key}`;
}

function openSettings() {
  for (const id of ['tray-msg', 'crash-msg']) setMessage($(id), '');
  invoke('get_crash_opt_in').then((on) => { $('crash-optin').checked = on === true; }, () => {});
  invoke('get_close_to_tray').then((on) => { $('tray-optin').checked = on === true; }, () => {});
  invoke('app_version').then((v) => { setText($('app-version-line'), `Dravolint v${v}`); }, () => {});
  selectSettingsPane('general');
  modal.open($('settings-close'));
}

function closeSettings() {
  modal.close();
}

// A switch writes at once; a refused write puts the box back and shows the core's words.
function wireSwitch(boxId, msgId, command, onText, offText) {
  const box = $(boxId);
  box.addEventListener('change', async () => {
    const wanted = box.checked;
    setMessage($(msgId), '');
    try {
      await invoke(command, { enabled: wanted });
      setMessage($(msgId), wanted ? onText : offText);
    } catch (error) {
      box.checked = !wanted;
      setMessage($(msgId), `The setting wasn’t saved: ${error}`, { error: true });
    }
  });
}

export function initSettings() {
  installLinkRouter();
  buildAiPane();
  loadAiStatus();
  const overlay = $('settings-overlay');
  modal = createModal(overlay, { panel: overlay.querySelector('.modal') });
  $('settings-open').addEventListener('click', () => openSettings());
  $('settings-close').addEventListener('click', () => closeSettings());
  wireTabList(settingsTabs, { onSelect: (tab) => selectSettingsPane(tab.dataset.pane), followFocus: true });
  wireSwitch('tray-optin', 'tray-msg', 'set_close_to_tray',
    'Closing the window now hides Dravolint to the system tray.', 'Closing the window now quits Dravolint.');
  wireSwitch('crash-optin', 'crash-msg', 'set_crash_opt_in',
    'Thanks — anonymous crash reports are on. No file names or paths are ever sent.', 'Crash reports are off.');
}
