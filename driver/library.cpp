// libfpdriver is assembled from the sources of this folder.
