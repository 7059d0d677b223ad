// The References view. Its panel is in the page; its contents arrive with their own work.
import { registerView } from '../../core/registry.js';

registerView('xref', { refresh: async () => {}, reset: () => {} });
