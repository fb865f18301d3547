// The settings pages read document values through the workspace's own hook.
export { useDocValue } from '../../workspaces/use-doc-value';
