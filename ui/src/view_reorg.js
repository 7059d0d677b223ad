// The Reorganize view. Its panel is in the page; its contents arrive with their own work.
import { registerView } from './views.js';

export async function refreshReorgView() {}

export function resetReorganizeView() {}

registerView('reorg', { refresh: refreshReorgView, reset: resetReorganizeView });
