// The References view. Its panel is in the page; its contents arrive with their own work.
import { registerView } from './views.js';

export async function refreshXrefView() {}

export function resetReferencesView() {}

registerView('xref', { refresh: refreshXrefView, reset: resetReferencesView });
