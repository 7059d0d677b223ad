// The Settings dialog's "AI assist" pane: provider, API key, Ollama address and model. A key
// goes to the core through set_ai_key and never comes back: the page only learns whether one
// is saved.
import { $, el, setText, show } from '../kit/dom.js';
import { setMessage } from '../kit/message.js';
import { invoke } from '../core/bridge.js';
import { openExternal } from './help.js';

// The core's own default address; an empty address field means this one.
export const AI_OLLAMA_DEFAULT_URL = 'http://localhost:11434';

export const AI_PROVIDERS = {
  anthropic: {
    option: 'Anthropic (your API key)', keyLabel: 'Anthropic API key', model: 'claude-haiku-4-5',
    keyPlaceholder: 'sk-ant-… (leave blank to keep the saved key)',
    linkText: 'Get an Anthropic API key →', link: 'https://console.anthropic.com/settings/keys',
  },
  openai: {
    option: 'OpenAI (your API key)', keyLabel: 'OpenAI API key', model: 'gpt-4o-mini',
    keyPlaceholder: 'sk-… (leave blank to keep the saved key)',
    linkText: 'Get an OpenAI API key →', link: 'https://platform.openai.com/api-keys',
  },
  ollama: {
    option: 'Ollama (local, no key)', keyLabel: null, model: 'llama3.1', keyPlaceholder: '',
    linkText: 'Install Ollama →', link: 'https://ollama.com/download',
  },
};

let aiStatus = null;
// The provider shown when the key field was last typed in: a key is only ever saved for it.
let keyTypedFor = null;
let shownProvider = null;

function providerRow(provider) { return AI_PROVIDERS[provider] || AI_PROVIDERS.anthropic; }

function savedProvider() {
  return aiStatus && AI_PROVIDERS[aiStatus.provider] ? aiStatus.provider : 'anthropic';
}

function setAiMsg(text, isError = false) {
  setMessage($('ai-msg'), text || '', { error: isError });
}

// The status hint beside the provider list.
export function aiStatusHint(shown, status) {
  const saved = status && AI_PROVIDERS[status.provider] ? status.provider : 'anthropic';
  if (shown !== saved) return '— save to switch to this provider';
  if (shown === 'ollama') return '— local, no key needed';
  return status && status.ready ? '— a key is saved on this device' : '— no key saved yet';
}

// Another provider in the list empties the key field: a key typed for one provider is never
// sent as another's.
function forgetTypedKey() {
  $('ai-key').value = '';
  keyTypedFor = null;
}

function paintProvider() {
  const shown = $('ai-provider').value;
  if (shown !== shownProvider) {
    if (shownProvider !== null) forgetTypedKey();
    shownProvider = shown;
  }
  const row = providerRow(shown);
  const takesKey = shown === 'anthropic' || shown === 'openai';
  show($('ai-key-row'), takesKey);
  show($('ai-url-row'), shown === 'ollama');
  show($('ai-remove'), takesKey);
  setText($('ai-key-label'), row.keyLabel || '');
  $('ai-key').placeholder = row.keyPlaceholder;
  $('ai-model').placeholder = row.model;
  setText($('ai-link'), row.linkText);
  setText($('ai-key-status'), aiStatusHint(shown, aiStatus));
}

export async function loadAiStatus() {
  let status;
  try {
    status = await invoke('ai_status');
  } catch {
    return;  // a failed read leaves the pane as it is
  }
  aiStatus = status;
  const provider = savedProvider();
  $('ai-provider').value = provider;
  const model = String((status && status.model) || '');
  $('ai-model').value = model === providerRow(provider).model ? '' : model;
  const url = String((status && status.ollama_url) || '');
  $('ai-url').value = url === AI_OLLAMA_DEFAULT_URL ? '' : url;
  paintProvider();
}

const KEYRING_WAIT = 'Waiting for the system keyring…';

async function saveAi() {
  const save = $('ai-save');
  const provider = $('ai-provider').value;
  const model = $('ai-model').value.trim();
  const url = $('ai-url').value.trim();
  const key = keyTypedFor === provider ? $('ai-key').value.trim() : '';
  const takesKey = provider === 'anthropic' || provider === 'openai';
  save.disabled = true;
  try {
    await invoke('set_ai_config', { provider, model: model || null, ollamaUrl: url || null });
    let keyWritten = false;
    if (key && takesKey) {
      // The system keyring may ask for its password first: say what the pane is waiting for.
      setAiMsg(KEYRING_WAIT);
      await invoke('set_ai_key', { provider, key });
      forgetTypedKey();
      keyWritten = true;
    }
    setAiMsg(keyWritten ? 'Saved. Your key is stored securely on this device.' : 'Saved.');
    await loadAiStatus();
  } catch (error) {
    setAiMsg(String(error), true);
  } finally {
    save.disabled = false;
  }
}

async function removeKey() {
  const provider = $('ai-provider').value;
  if (provider === 'ollama') { setAiMsg('Ollama runs locally and uses no API key.'); return; }
  const button = $('ai-remove');
  button.disabled = true;
  setAiMsg(KEYRING_WAIT);
  try {
    await invoke('set_ai_key', { provider, key: null });
    forgetTypedKey();
    setAiMsg('API key removed from this device.');
    await loadAiStatus();
  } catch (error) {
    setAiMsg(String(error), true);
  } finally {
    button.disabled = false;
  }
}

function field(labelText, hint, input, id) {
  return el('div', { className: 'ai-row', id },
    el('label', { htmlFor: input.id }, el('b', {}, labelText), ' ', el('span', { className: 'rs-hint' }, hint)),
    input);
}

export function buildAiPane() {
  const select = el('select', { id: 'ai-provider' },
    Object.entries(AI_PROVIDERS).map(([value, row]) => el('option', { value }, row.option)));
  const key = el('input', { type: 'password', id: 'ai-key', aria: { labelledby: 'ai-key-label' } });
  key.autocomplete = 'off';
  key.setAttribute('spellcheck', 'false');
  const url = el('input', { type: 'text', id: 'ai-url', placeholder: AI_OLLAMA_DEFAULT_URL });
  url.setAttribute('spellcheck', 'false');
  const model = el('input', { type: 'text', id: 'ai-model' });
  model.setAttribute('spellcheck', 'false');
  $('pane-ai').replaceChildren(
    el('p', { className: 'settings-hint' },
      'Draft a naming standard from a plain-English description, or get a suggested name for a tricky file. Dravolint sends only file ',
      el('b', {}, 'names'), ' and your standard’s field layout to the AI, ', el('b', {}, 'never the contents of your drawings'),
      '. Choose your provider: bring your own OpenAI or Anthropic key, or run a local ', el('b', {}, 'Ollama'),
      ' model for fully offline, nothing-leaves-the-machine use. Keys are stored securely on this device.'),
    el('div', { className: 'ai-row' },
      el('label', { htmlFor: 'ai-provider' }, el('b', {}, 'Provider'), ' ', el('span', { className: 'rs-hint', id: 'ai-key-status' })),
      select),
    el('div', { className: 'ai-row', id: 'ai-key-row' },
      el('label', { htmlFor: 'ai-key' }, el('b', { id: 'ai-key-label' })),
      key,
      el('a', { href: '#', id: 'ai-link', className: 'help-link' })),
    field('Ollama server URL', 'where your local Ollama is listening', url, 'ai-url-row'),
    field('Model', 'optional · blank = a fast, low-cost default for the provider', model, 'ai-model-row'),
    el('div', { className: 'ai-actions' },
      el('button', { type: 'button', className: 'btn primary small', id: 'ai-save' }, 'Save'),
      el('button', { type: 'button', className: 'btn ghost small', id: 'ai-remove' }, 'Remove key'),
      el('span', { className: 'ai-msg', id: 'ai-msg', role: 'status' })));
  select.addEventListener('change', () => paintProvider());
  key.addEventListener('input', () => { keyTypedFor = $('ai-provider').value; });
  $('ai-link').addEventListener('click', (event) => {
    event.preventDefault();
    openExternal(providerRow($('ai-provider').value).link);
  });
  $('ai-save').addEventListener('click', () => saveAi());
  $('ai-remove').addEventListener('click', () => removeKey());
  paintProvider();
}
