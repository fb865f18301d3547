// The 8-unit grid every placed box snaps to.
export const GRID = 8;

export const round8 = (v: number): number => Math.round(v / GRID) * GRID;
export const ceil8 = (v: number): number => Math.ceil(v / GRID) * GRID;
export const floor8 = (v: number): number => Math.floor(v / GRID) * GRID;
