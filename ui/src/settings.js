// The Settings dialog: window behaviour, AI assist (its pane comes later) and privacy.
import { $, setText } from './dom.js';
import { invoke } from './bridge.js';
import { trapTab, restoreFocus } from './focus.js';
import { installLinkRouter } from './help.js';

let previousFocus = null;

function onKey(event) {
  if ($('settings-overlay').hidden) return;
  if (event.key === 'Escape') {
    event.preventDefault();
    closeSettings();
  } else if (event.key === 'Tab') {
    trapTab($('settings-overlay').querySelector('.modal'), event);
  }
}

export function selectSettingsPane(key) {
  for (const tab of document.querySelectorAll('.settings-tab')) {
    const on = tab.dataset.pane === key;
    tab.classList.toggle('is-active', on);
    tab.setAttribute('aria-selected', on ? 'true' : 'false');
  }
  for (const pane of document.querySelectorAll('.settings-pane')) pane.hidden = pane.id !== `pane-${key}`;
}

export function openSettings() {
  previousFocus = document.activeElement;
  setText($('tray-msg'), '');
  setText($('crash-msg'), '');
  invoke('get_crash_opt_in').then((on) => { $('crash-optin').checked = on === true; }, () => {});
  invoke('get_close_to_tray').then((on) => { $('tray-optin').checked = on === true; }, () => {});
  invoke('app_version').then((v) => { setText($('app-version-line'), `Dravolint v${v}`); }, () => {});
  selectSettingsPane('general');
  $('settings-overlay').hidden = false;
  document.addEventListener('keydown', onKey);
  $('settings-close').focus();
}

export function closeSettings() {
  if ($('settings-overlay').hidden) return;
  $('settings-overlay').hidden = true;
  document.removeEventListener('keydown', onKey);
  restoreFocus(previousFocus);
}

// A switch writes at once; a refused write puts the box back and shows the core's words.
function wireSwitch(boxId, msgId, command, onText, offText) {
  const box = $(boxId);
  box.addEventListener('change', async () => {
    const wanted = box.checked;
    try {
      await invoke(command, { enabled: wanted });
      setText($(msgId), wanted ? onText : offText);
    } catch (error) {
      box.checked = !wanted;
      setText($(msgId), error);
    }
  });
}

export function initSettings() {
  installLinkRouter();
  $('settings-open').addEventListener('click', () => openSettings());
  $('settings-close').addEventListener('click', () => closeSettings());
  $('settings-overlay').addEventListener('click', (event) => {
    if (event.target === $('settings-overlay')) closeSettings();
  });
  for (const tab of document.querySelectorAll('.settings-tab')) {
    tab.addEventListener('click', () => selectSettingsPane(tab.dataset.pane));
  }
  wireSwitch('tray-optin', 'tray-msg', 'set_close_to_tray',
    'Closing the window now hides Dravolint to the system tray.', 'Closing the window now quits Dravolint.');
  wireSwitch('crash-optin', 'crash-msg', 'set_crash_opt_in',
    'Thanks — anonymous crash reports are on. No file names or paths are ever sent.', 'Crash reports are off.');
}
