// Where the account page of a workspace's settings is.
export const accountPath = (workspaceId: string) => `/w/${workspaceId}/settings/account`;
